// (being written)
#include "builtins.h"
#include "shared.h"

int builtin_msgbox(uint64_t count) { return not_built_yet("msgbox"); }
int builtin_slctbox(uint64_t count) { return not_built_yet("slctbox"); }
