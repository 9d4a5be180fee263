// The built-in handlers of vxs.exe by built-in number (the order of the
// vocabulary's built-in names).
#include "../exec/host.h"
#include "builtins.h"

// Dispatch table from a built-in's number to its handler: the array position is the number, so an
// entry moves only together with its name in the vocabulary. Entry 4, builtin_getstr, must match
// builtin_name(4). With the size fixed at 25, a dropped line still compiles.
const BuiltinHandler host_builtins[25] = {
    builtin_getwid,      // 0
    builtin_clkitem,     // 1
    builtin_ctrlw,       // 2
    builtin_putstr,      // 3
    builtin_getstr,      // 4
    builtin_msgbox,      // 5
    builtin_slctbox,     // 6
    builtin_vkey,        // 7
    builtin_winfo,       // 8
    builtin_wexec,       // 9
    builtin_sleep,       // 10
    builtin_cmd,         // 11
    builtin_play,        // 12
    builtin_system,      // 13
    builtin_ostype,      // 14
    builtin_autologon,   // 15
    builtin_rmv,         // 16
    builtin_rmvdir,      // 17
    builtin_playcd,      // 18
    builtin_exist,       // 19
    builtin_beep,        // 20
    builtin_ltos,        // 21
    builtin_ultos,       // 22
    builtin_getchildwid, // 23
    builtin_chkstring,   // 24
};
