// The built-in handlers by built-in number (the order of the vocabulary's
// built-in names): the one table that builtin_dispatch calls through, in
// vxs.exe and in the native core. vxs.exe has every built-in; natively only
// those that need no Windows exist, and calling another one fails there with
// a message naming it.
#include "../exec/host.h"
#include "builtins.h"

#ifdef _WIN32
#define WINDOWS_ONLY(handler) handler
#else
#include "../frontend/messages.h"
// Natively a built-in that needs Windows fails, naming itself.
static int needs_windows(const char* name) {
    log_error(message(MSG_BUILTIN_MISSING), name);
    return 0;
}
#define WINDOWS_ONLY(handler) [](uint64_t) { return needs_windows(&#handler[sizeof "builtin_" - 1]); }
#endif

const BuiltinHandler host_builtins[BUILTIN_COUNT] = {
    WINDOWS_ONLY(builtin_getwid),       // 0
    WINDOWS_ONLY(builtin_clkitem),      // 1
    WINDOWS_ONLY(builtin_ctrlw),        // 2
    WINDOWS_ONLY(builtin_putstr),       // 3
    WINDOWS_ONLY(builtin_getstr),       // 4
    WINDOWS_ONLY(builtin_msgbox),       // 5
    WINDOWS_ONLY(builtin_slctbox),      // 6
    WINDOWS_ONLY(builtin_vkey),         // 7
    WINDOWS_ONLY(builtin_winfo),        // 8
    WINDOWS_ONLY(builtin_wexec),        // 9
    WINDOWS_ONLY(builtin_sleep),        // 10
    WINDOWS_ONLY(builtin_cmd),          // 11
    WINDOWS_ONLY(builtin_play),         // 12
    WINDOWS_ONLY(builtin_system),       // 13
    WINDOWS_ONLY(builtin_ostype),       // 14
    WINDOWS_ONLY(builtin_autologon),    // 15
    WINDOWS_ONLY(builtin_rmv),          // 16
    WINDOWS_ONLY(builtin_rmvdir),       // 17
    WINDOWS_ONLY(builtin_playcd),       // 18
    WINDOWS_ONLY(builtin_exist),        // 19
    WINDOWS_ONLY(builtin_beep),         // 20
    builtin_ltos,                       // 21
    builtin_ultos,                      // 22
    WINDOWS_ONLY(builtin_getchildwid),  // 23
    WINDOWS_ONLY(builtin_chkstring),    // 24
};
