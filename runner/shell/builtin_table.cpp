// The built-in handlers of vxs.exe by built-in number; null where a built-in
// is not part of this build.
#include "../exec/host.h"

const BuiltinHandler host_builtins[25] = {};
