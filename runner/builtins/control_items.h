// What clkitem knows about the controls it operates, apart from operating
// them: which window classes take part and as what kind, the rule that
// counts matches, and how each control's items are read (across processes,
// for 64- and 32-bit targets). clkitem and the window inspector both read
// controls through these functions, so the inspector lists what clkitem sees.
#pragma once

#include <windows.h>

#include <cstdint>

#include "control_kinds.h"
#include "remote_buffer.h"

constexpr size_t ITEM_TEXT_SIZE = 256;  // window texts, class names, menu texts

// How a class's items are read (and operated).
enum ControlForm {
    FORM_BUTTON,     // the control's own text is its one item
    FORM_LIST_BOX,   // LB_ entries
    FORM_COMBO_BOX,  // CB_ entries (combo boxes and ComboBoxEx32)
    FORM_TAB,
    FORM_TREE_VIEW,
    FORM_LIST_VIEW,
    FORM_TOOLBAR,
};

struct ControlClass {
    const char* name;  // compared without case
    uint64_t kind;
    ControlForm form;
};

// The class that clkitem operates by this class name, or null: such a
// control takes no part in clkitem's search.
const ControlClass* control_class_of(const char* class_name);

// clkitem's comparison: the item's text begins with the wanted text.
bool item_begins_with(const char* text, const char* wanted);

// A list or combo box entry in the ANSI code page, read with the wide forms
// (the ANSI forms sent across processes are not converted everywhere). A
// heap text to free with free_entry_text, or null when it cannot be read.
char* list_entry_text(HWND control, ControlForm form, WPARAM index);
void free_entry_text(char* text);
LRESULT list_entry_count(HWND control, ControlForm form);

// The cross-process buffer for reading a tab, list-view, tree-view or
// toolbar control's items (sized for the 64-bit structures).
bool open_item_buffer(HWND control, ControlForm form, RemoteBuffer* buffer);

// What reading one item gave.
enum ItemRead {
    ITEM_READ,    // the text is there
    ITEM_NONE,    // the control gave no item text: go on with the next
    ITEM_FAILED,  // the buffer could not be copied: stop reading this control
};

// Tab item `index`; the text stays in the buffer until its next use.
ItemRead read_tab_text(RemoteBuffer* buffer, HWND control, WPARAM index, const char** text);
LRESULT tab_count(HWND control);

// List-view item `index` (its first column).
ItemRead read_list_view_text(RemoteBuffer* buffer, HWND control, LRESULT index, const char** text);
LRESULT list_view_count(HWND control);
// The list-view item's states (LVIS_ bits under the mask) set to `state`.
bool set_list_view_state(RemoteBuffer* buffer, HWND control, LRESULT index, UINT state, UINT mask);

// Tree items: the first root (parent 0) or first child, the next sibling, and
// one item's text, state and child count (not 0: it has children, or claims
// them through I_CHILDRENCALLBACK).
uint64_t tree_first_item(HWND control, uint64_t parent);
uint64_t tree_next_item(HWND control, uint64_t item);
struct TreeItem {
    const char* text;  // null when the control gave none
    uint32_t state;
    int32_t children;
};
bool read_tree_item(RemoteBuffer* buffer, HWND control, uint64_t item, TreeItem* out);

// Toolbar button `index`: its command identifier and text.
ItemRead read_toolbar_button(RemoteBuffer* buffer, HWND control, LRESULT index, WPARAM* command, const char** text);
LRESULT toolbar_count(HWND control);

// The item under a point of the control's client area, by the control's own
// hit test (read across processes through a buffer of open_item_buffer):
// -1 (0 for a tree) when the point is on no item. A tree item counts when the
// point is on its label, icon or state image, not on its expand button.
LRESULT list_entry_at(HWND control, POINT client);  // list boxes, combo drop-down lists
LRESULT tab_item_at(RemoteBuffer* buffer, HWND control, POINT client);
LRESULT list_view_item_at(RemoteBuffer* buffer, HWND control, POINT client);
uint64_t tree_item_at(RemoteBuffer* buffer, HWND control, POINT client);
LRESULT toolbar_button_at(RemoteBuffer* buffer, HWND control, POINT client);

// Visits a menu's commands in clkitem's order: by position, each submenu's
// commands where the submenu stands. Separators and bitmap items take no
// part; a submenu's own text is never visited and a grayed or disabled
// submenu is not entered; a grayed command is visited. Stops and returns true
// as soon as `visit` returns true.
typedef bool (*MenuVisit)(const MENUITEMINFOA& info, const char* text, void* context);
bool walk_menu_commands(HMENU menu, MenuVisit visit, void* context);

// putstr and getstr: an enabled edit control (class "edit" without case;
// hidden ones count, rich edits do not).
bool is_text_edit(HWND control);
