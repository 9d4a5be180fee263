#include "builtin_args.h"

#include <cstring>

const BuiltinArgs builtin_args[BUILTIN_COUNT] = {
    {1, 5, "Ssnns", 0},               // 0  getwid(title, class, timeout, child_id, child_text)
    {2, 5, "NSnbn", 0},               // 1  clkitem
    {2, 2, "NN", 0},                  // 2  ctrlw
    {2, 3, "NSn", 0},                 // 3  putstr
    {1, 2, "Nn", 0},                  // 4  getstr
    {1, 3, "Ssn", 0},                 // 5  msgbox
    {5, ARGS_UNBOUNDED, "NNSSS", 0},  // 6  slctbox(kind, timeout, text, title, item...)
    {2, ARGS_UNBOUNDED, "NN", 255},   // 7  vkey(window, key...): a key of 255 or more sends nothing
    {2, 2, "NN", 0},                  // 8  winfo
    {1, 4, "Sbbb", 0},                // 9  wexec
    {1, 2, "Nn", 0},                  // 10 sleep
    {1, 3, "Sbb", 0},                 // 11 cmd
    {1, 1, "S", 0},                   // 12 play
    {1, 1, "N", 0},                   // 13 system
    {0, 0, "", 0},                    // 14 ostype
    {1, 1, "B", 0},                   // 15 autologon
    {0, 1, "S", 0},                   // 16 rmv: with no argument there is no path, a type error
    {0, 1, "S", 0},                   // 17 rmvdir
    {1, 3, "Nnb", 0},                 // 18 playcd
    {1, 1, "S", 0},                   // 19 exist
    {0, 0, "", 0},                    // 20 beep
    {1, 1, "N", 0},                   // 21 ltos
    {1, 2, "Nn", 0},                  // 22 ultos
    {2, 5, "NSsnn", 0},               // 23 getchildwid
    {2, 2, "NS", 0},                  // 24 chkstring
};

char builtin_arg_kind(const BuiltinArgs& row, uint64_t i) {
    size_t n = strlen(row.kinds);
    if (i < n) return row.kinds[i];
    if (row.max == ARGS_UNBOUNDED && n > 0) return row.kinds[n - 1];
    return 0;
}
