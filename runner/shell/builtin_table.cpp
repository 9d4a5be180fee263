// The built-in handlers of vxs.exe by built-in number; null where a built-in
// is not part of this build (calling it then fails with a message).
#include "../exec/host.h"
#if VXS_HAVE_BUILTINS
#include "builtins.h"
#define VXS_BUILTIN(handler) handler
#else
#define VXS_BUILTIN(handler) nullptr
#endif

const BuiltinHandler host_builtins[25] = {
    nullptr, nullptr, nullptr, nullptr, nullptr,           // getwid clkitem ctrlw putstr getstr
    nullptr, nullptr, nullptr, nullptr, nullptr,           // msgbox slctbox vkey winfo wexec
    nullptr, nullptr, nullptr, nullptr, nullptr,           // sleep cmd play system ostype
    nullptr, nullptr, nullptr, nullptr, nullptr,           // autologon rmv rmvdir playcd exist
    nullptr, VXS_BUILTIN(builtin_ltos), VXS_BUILTIN(builtin_ultos),  // beep ltos ultos
    nullptr, nullptr,                                      // getchildwid chkstring
};
