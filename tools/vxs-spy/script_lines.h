// The script lines that reach a window and each of its controls and items,
// decided by the runner's own rules: getwid's passes for the window,
// clkitem's walk and match counting for buttons and items, putstr's count of
// enabled edit controls, getchildwid's passes for the other controls.
#pragma once

#include "inventory.h"

namespace spy {

// The variable the lines use for the window.
extern const char WINDOW_VARIABLE[];

// Fills in the window's line and notes, and every control's and item's line,
// occurrence and notes. `asked` is the search given on the command line
// (title and class or null), or null when every window is listed.
void write_lines(Window* window, const char* asked_title, const char* asked_class);

// A window as notes name it: its handle and title.
std::string window_name(HWND window);

}  // namespace spy
