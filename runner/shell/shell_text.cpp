/*
 * Holds the shell's fixed strings and the table that gives each fatal message number its text and
 * caption, indexed directly by FatalNumber.
 */
#include "shell_text.h"

// The fatal messages' texts and captions are in the runner's message table.
const FatalMessage fatal_messages[FATAL_COUNT + 1] = {
    {MSG_COUNT, MSG_COUNT},  // no message 0
    {MSG_FATAL_SEVERAL_FILES, MSG_CAPTION_LOAD},
    {MSG_FATAL_NO_SCRIPT, MSG_CAPTION_LOAD},
    {MSG_FATAL_NO_MEMORY, MSG_CAPTION_LOAD},
    {MSG_FATAL_READ_FAILED, MSG_CAPTION_LOAD},
    {MSG_FATAL_SYNTAX, MSG_CAPTION_SYNTAX},
};

const char name_mutex[] = "VXSCRIPT";
const char name_window_class[] = "VXSCRIPT";
const char name_window_title[] = "VXS";
const char name_console_class[] = "ConsoleWindowClass";
// Both log names start with a backslash because they are appended to program_dir, which has none
// at its end.
const char name_error_log[] = "\\vxs_error.log";
const char name_debug_log[] = "\\debug.log";
const char text_tray_tip[] = "Norvik Vodozu Script";

const char name_taskbar_class[] = "Shell_TrayWnd";
const char name_notify_class[] = "TrayNotifyWnd";
const char name_toolbar_class[] = "ToolbarWindow32";
