// (being written)
#include "builtins.h"
#include "shared.h"

int builtin_wexec(uint64_t count) { return not_built_yet("wexec"); }
int builtin_cmd(uint64_t count) { return not_built_yet("cmd"); }
