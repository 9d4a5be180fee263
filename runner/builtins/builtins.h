// The built-in handlers, by the source file of their group. Each takes the
// argument count, pops its arguments with pop_args, pushes exactly one result
// and returns 1; on failure it has logged and returns 0 without a result.
#pragma once

#include <cstdint>

// window_lookup.cpp
int builtin_getwid(uint64_t count);
int builtin_getchildwid(uint64_t count);
int builtin_winfo(uint64_t count);
int builtin_chkstring(uint64_t count);
// control_actions.cpp
int builtin_clkitem(uint64_t count);
int builtin_ctrlw(uint64_t count);
// text_keys.cpp
int builtin_putstr(uint64_t count);
int builtin_getstr(uint64_t count);
int builtin_vkey(uint64_t count);
// dialogs.cpp
int builtin_msgbox(uint64_t count);
int builtin_slctbox(uint64_t count);
// processes.cpp
int builtin_wexec(uint64_t count);
int builtin_cmd(uint64_t count);
// system_commands.cpp
int builtin_ostype(uint64_t count);
int builtin_system(uint64_t count);
int builtin_autologon(uint64_t count);
int builtin_sleep(uint64_t count);
int builtin_beep(uint64_t count);
int builtin_exist(uint64_t count);
// files_media.cpp
int builtin_rmv(uint64_t count);
int builtin_rmvdir(uint64_t count);
int builtin_play(uint64_t count);
int builtin_playcd(uint64_t count);
int builtin_ltos(uint64_t count);
int builtin_ultos(uint64_t count);
