// The recorder's Windows side: the facts of one click or key, gathered into
// the plain Action that recording.cpp decides on. A click's facts are read
// when the button goes down (the control and item under the pointer, by the
// controls' own hit tests); what the click or key leaves behind (a check
// box's state, a tree branch's, an edit's text, a menu opened) is read once
// the target has had time to handle it ("settling").
#pragma once

#include <windows.h>

#include <cstdint>

#include "recording.h"

namespace record {

struct Pending {
    Action action;
    HWND root = nullptr;         // a click: the top-level window whose controls clkitem walks
    HWND control = nullptr;      // the clicked control, or the focused edit
    bool whole_control = false;  // a click on a button (the control is the item)
    uint64_t item = 0;           // the item's reader position (inventory key); a tree item's handle
    DWORD due = 0;               // GetTickCount when it may settle; see the worker
    bool released = false;       // a click: the button came up
};

// The facts of a left button going down at `screen`: the control and the
// item under the pointer and its text, read at once (a drop-down list closes
// and a window goes soon after the click). False when the click is nothing
// clkitem repeats (empty space, a static text, a disabled control, the body
// of a combo box, the recorder's own windows, the notification area).
bool click_facts(POINT screen, Pending* out);

// The facts of a key going down in the foreground window: false when the
// foreground window is the recorder's own or there is none.
bool key_facts(uint32_t key, uint32_t modifiers, Pending* out);

// Reads what the action left behind, into its Action, and for a click the
// texts clkitem compares before the clicked one (its walk through the
// window, which may take a while; a window gone by then leaves none).
void settle(Pending* pending);

}  // namespace record
