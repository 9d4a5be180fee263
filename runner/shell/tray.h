// The runner's notification-area icon and the search for its button.
#pragma once

#include <windows.h>

// Adds the icon, retrying once a second until the notification area accepts
// it (right after a log-on it may not exist yet).
void add_tray_icon(HWND window);
void remove_tray_icon(HWND window);

// Opens the tray menu at the cursor, owned by `window`.
void show_tray_menu(HWND window);

// The taskbar windows that find_tray_button_rect walks through; null where
// not found.
struct TrayWindows {
    HWND taskbar;      // "Shell_TrayWnd"
    HWND notify_area;  // "TrayNotifyWnd" inside it
    HWND toolbar;      // the first "ToolbarWindow32" inside that
};
TrayWindows find_tray_windows();

// The screen rectangle of the runner's own button in the notification area's
// toolbar (the button whose text is the tray tip). All zero when not found.
bool find_tray_button_rect(const TrayWindows& tray, RECT* rect);
