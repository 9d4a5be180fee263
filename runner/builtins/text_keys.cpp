// (being written)
#include "builtins.h"
#include "shared.h"

int builtin_putstr(uint64_t count) { return not_built_yet("putstr"); }
int builtin_getstr(uint64_t count) { return not_built_yet("getstr"); }
int builtin_vkey(uint64_t count) { return not_built_yet("vkey"); }
