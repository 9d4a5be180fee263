// What the window inspector and the recorder find: top-level windows, their
// descendants in the order clkitem walks them, and each control's items as
// clkitem reads them. Texts are in the ANSI code page, as the runner sees them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "control_kinds.h"

namespace spy {

constexpr uint64_t NO_OCCURRENCE = 0;

// One item of a control (or of the menu bar) and the line that reaches it.
struct Item {
    std::string text;
    uint64_t key = 0;  // where the reader found it: entry, tab, list-view or toolbar index, tree item, menu command
    uint64_t occurrence = NO_OCCURRENCE;
    std::string script;  // empty: no line reaches it
};

struct Control {
    HWND handle = nullptr;
    int parent = -1;          // index of the parent control, -1 for the window
    std::string class_name;
    std::string text;         // WM_GETTEXT: an edit's contents
    std::string caption;      // GetWindowTextA: what getchildwid and clkitem compare
    int id = 0;
    bool visible = false, enabled = false;
    const char* kind_name = nullptr;  // the CTRL_ name, null: clkitem passes it over
    uint64_t kind = 0;
    int form = -1;                    // ControlForm, -1 when kind_name is null
    uint64_t occurrence = NO_OCCURRENCE;  // buttons: the occurrence of their text
    std::vector<Item> items;
    std::string script;
    std::vector<std::string> notes;
    std::vector<int> children;  // indices, in walk order
};

struct Window {
    HWND handle = nullptr;
    std::string title, class_name;
    DWORD pid = 0;
    std::string image;  // the program file's name
    int bits = 0;       // 32 or 64, 0 when the process could not be opened
    RECT rect = {0, 0, 0, 0};
    bool visible = false, enabled = false;
    std::string script;
    std::vector<std::string> notes;
    std::vector<Item> menu;            // the menu bar's commands, where readable
    std::vector<Control> controls;     // every descendant in EnumChildWindows order
    std::vector<int> roots;            // the window's own children
};

// A window's class name and its text (GetWindowTextA), up to 255 bytes.
std::string class_of(HWND window);
std::string caption_of(HWND window);
// WM_GETTEXT, as getstr reads an edit control (at most 255 bytes); the
// caption when the window does not answer in time.
std::string contents_of(HWND window);

// Every visible top-level window, in Z order (the order getwid meets them).
std::vector<HWND> visible_top_windows();

// What inspect_window reads: every control's items and the menu's commands,
// or only those of one kind (the recorder's walk to the control it saw
// clicked); the edits' contents (WM_GETTEXT) or only the captions.
struct Scope {
    uint64_t kind = KIND_ANY;
    bool contents = true;
};

// The window's properties, descendants, items and menu (no script lines).
Window inspect_window(HWND handle, const Scope& scope = Scope());

}  // namespace spy
