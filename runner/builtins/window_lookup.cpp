// (being written)
#include "builtins.h"
#include "shared.h"

int builtin_getwid(uint64_t count) { return not_built_yet("getwid"); }
int builtin_getchildwid(uint64_t count) { return not_built_yet("getchildwid"); }
int builtin_winfo(uint64_t count) { return not_built_yet("winfo"); }
int builtin_chkstring(uint64_t count) { return not_built_yet("chkstring"); }
