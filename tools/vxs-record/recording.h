// The recorder's decisions, without Windows: which of the person's actions
// becomes which script line. The Windows side gathers the facts of each
// action (the window acted on, the control and item under the pointer, the
// focused edit and its text, the key) into an Action and hands the actions
// over in the order they happened; this side numbers the steps, writes the
// window lines when another window becomes the one acted on, merges the keys
// typed into one edit into one putstr of its final text, counts clkitem's
// occurrences and ends the script.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "control_kinds.h"  // KIND_: the CTRL_ values

namespace record {

// What a clicked control of kind 0 or 1 is, for the constant the line names.
enum ClickForm { CLICK_PLAIN, CLICK_CHECK_BOX, CLICK_RADIO_BUTTON, CLICK_COMBO_BOX };

// Modifier keys held with a key.
constexpr uint32_t MOD_SHIFT_KEY = 1;
constexpr uint32_t MOD_CONTROL_KEY = 2;
constexpr uint32_t MOD_ALT_KEY = 4;

// Virtual-key codes the decisions look at (the Windows values).
constexpr uint32_t VKEY_TAB = 0x09, VKEY_RETURN = 0x0D, VKEY_SHIFT = 0x10, VKEY_CONTROL = 0x11, VKEY_MENU = 0x12,
                   VKEY_ESCAPE = 0x1B, VKEY_LWIN = 0x5B, VKEY_RWIN = 0x5C, VKEY_F1 = 0x70, VKEY_F24 = 0x87,
                   VKEY_LSHIFT = 0xA0, VKEY_RMENU = 0xA5;

struct WindowFacts {
    uint64_t handle = 0;
    std::string title, class_name;  // as GetWindowTextA and GetClassNameA give them
};

enum ActionType {
    ACTION_CLICK,  // a button, an item of a list, combo, tab, tree, list view or toolbar, a menu command
    ACTION_KEY,    // a key pressed while the window had the focus
};

struct Action {
    ActionType type = ACTION_CLICK;
    WindowFacts window;  // the top-level window acted on

    // ACTION_CLICK
    uint64_t kind = KIND_BUTTON;
    ClickForm form = CLICK_PLAIN;
    std::string text;                  // the button's text or the item's
    std::vector<std::string> earlier;  // the texts clkitem compares before it, of its kind, in its walk order
    bool checked = false;              // a check box: checked once the click was handled
    bool has_children = false;         // a tree item: it has (or claims) children
    bool expanded = false;             // a tree item: expanded once the click was handled

    // ACTION_KEY
    uint32_t key = 0;        // virtual-key code
    uint32_t modifiers = 0;  // MOD_ bits held
    bool in_menu = false;    // the window was in menu mode when the key came or after it was handled
    bool edit_focused = false;
    bool edit_multiline = false;
    uint64_t edit_handle = 0;
    uint64_t edit_number = 0;  // putstr's count: the edit's place among the window's enabled edits, from 1
    std::string edit_text;     // the edit's text once the key was handled
};

// What a key becomes.
enum KeyUse {
    KEY_IGNORED,  // a modifier alone, or a key that walks a menu
    KEY_TYPED,    // it edits the focused edit's text: part of its putstr
    KEY_SENT,     // vkey
};
KeyUse key_use(const Action& key);

struct Step {
    std::string comment, call, check;
};

struct Recording {
    std::vector<Step> steps;
    uint64_t window = 0;  // the window the variable holds; 0 before the first window line
    bool typing = false;  // keys typed into an edit wait for the focus to leave it
    Action typed;         // the last key typed there, with the edit's text after it
};

void record_action(Recording* recording, const Action& action);

// The whole script (Shift-JIS when the texts are): declarations, the steps,
// "exit (0);". A text still being typed ends as its putstr.
std::string finish_script(Recording* recording);

}  // namespace record
