// getwid's and getchildwid's rules for finding a window by its title (and
// class, and a descendant's text), one pass at a time. The built-ins wait in
// rounds of these passes; the window inspector runs the same passes once.
#pragma once

#include <windows.h>

constexpr size_t WINDOW_TEXT_SIZE = 256;  // texts and class names take part up to 255 bytes
constexpr size_t CHILD_TEXT_LIMIT = 60;   // getwid's and chkstring's text of a descendant is cut to this

struct WindowSearch {
    const char* title;
    const char* window_class;  // null: any class
    const char* child_text;    // null: no condition on the descendants
    bool exact;                // the exact pass; else the prefix pass
    HWND found;                // what the pass accepted, or null
};

// One pass over the top-level windows (parent null) or over a window's
// descendants: the first visible window with a non-empty text that matches.
// The exact pass wants the title (and class) equal, the prefix pass wants
// them to begin with the search's.
HWND search_pass(HWND parent, WindowSearch* search, bool exact);

// One round: the exact pass, and the prefix pass when it found nothing.
HWND search_round(HWND parent, WindowSearch* search);

// chkstring's and getwid's child-text rule: a visible descendant whose
// non-empty text begins with `wanted`.
bool has_child_text(HWND window, const char* wanted);
