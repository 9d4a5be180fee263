// The runner shell's vocabulary: the fatal messages (texts in the runner's
// message table), names of files, windows and resources.
#pragma once

#include "../frontend/messages.h"

// The five fatal messages, by number 1 to 5 (entry 0 unused).
constexpr int FATAL_COUNT = 5;
struct FatalMessage {
    MessageId text;
    MessageId caption;
};
extern const FatalMessage fatal_messages[FATAL_COUNT + 1];
constexpr int FATAL_BASE = 1000;  // result of fatal message n: 1000 + n

enum FatalNumber {
    FATAL_SEVERAL_FILES = 1,
    FATAL_NO_SCRIPT = 2,
    FATAL_NO_MEMORY = 3,
    FATAL_READ_FAILED = 4,
    FATAL_SYNTAX = 5,
};

extern const char name_mutex[];         // single-instance mutex
extern const char name_window_class[];  // class of the hidden main window
extern const char name_window_title[];
extern const char name_console_class[];  // foreground class of a console start
extern const char name_error_log[];      // "\vxs_error.log"
extern const char name_debug_log[];      // "\debug.log"
extern const char text_tray_tip[];       // tip of the tray icon and text of its button

// Classes of the taskbar's notification area, outermost first.
extern const char name_taskbar_class[];
extern const char name_notify_class[];
extern const char name_toolbar_class[];

// Resources (runner/resources/vxs.rc).
constexpr int ICON_RESOURCE = 101;
constexpr int TRAY_MENU_RESOURCE = 105;
constexpr int STOP_COMMAND = 40001;  // "VXS 終了"

// Tray icon.
constexpr unsigned TRAY_ICON_ID = 1;
constexpr unsigned TRAY_CALLBACK_MESSAGE = 0x83E8;  // WM_APP + 1000
constexpr unsigned TRAY_DESCRIPTION_SIZE = 528;     // cbSize of NOTIFYICONDATAA
