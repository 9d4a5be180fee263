// The native host's built-ins: those that need no Windows. Every other entry
// is null, and calling it fails with a message naming the built-in.
#include "builtins.h"
#include "exec/host.h"

const BuiltinHandler host_builtins[25] = {
    nullptr, nullptr, nullptr, nullptr, nullptr,  // getwid clkitem ctrlw putstr getstr
    nullptr, nullptr, nullptr, nullptr, nullptr,  // msgbox slctbox vkey winfo wexec
    nullptr, nullptr, nullptr, nullptr, nullptr,  // sleep cmd play system ostype
    nullptr, nullptr, nullptr, nullptr, nullptr,  // autologon rmv rmvdir playcd exist
    nullptr, builtin_ltos, builtin_ultos,         // beep ltos ultos
    nullptr, nullptr,                             // getchildwid chkstring
};
