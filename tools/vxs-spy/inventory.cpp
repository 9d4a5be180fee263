// Reading windows, controls and items with the runner's own readers.
#include "inventory.h"

#include <commctrl.h>

#include "control_items.h"
#include "texts.h"

namespace spy {

namespace {

// Names shown for the kinds, by button style where one value has several.
struct KindName {
    uint64_t kind;
    const char* name;
};
// Combo boxes, checkboxes and radio buttons have no row here. read_control and button_kind_name
// choose their names by form or style, because a lookup by kind alone cannot tell them apart.
const KindName KIND_NAMES[] = {
    {KIND_BUTTON, "CTRL_BUTTON"},   {KIND_LIST, "CTRL_LISTBOX"},     {KIND_TAB, "CTRL_TAB"},
    {KIND_MENU, "CTRL_MENU"},       {KIND_TREE, "CTRL_TREEVIEW"},    {KIND_LIST_VIEW, "CTRL_LISTVIEW"},
    {KIND_TOOLBAR, "CTRL_TOOLBAR"},
};
const char CHECKBOX_NAME[] = "CTRL_CHECKBOX";
const char RADIOBUTTON_NAME[] = "CTRL_RADIOBUTTON";
const char COMBOBOX_NAME[] = "CTRL_COMBOBOX";

const char* kind_name_of(uint64_t kind) {
    for (const KindName& k : KIND_NAMES)
        if (k.kind == kind) return k.name;
    return nullptr;
}

const char* button_kind_name(HWND button) {
    // The button type is a number in the low four bits, not a set of flags, so it has to be masked
    // out and compared whole. A style of 0x50010003 gives 3, BS_AUTOCHECKBOX; testing single bits
    // would also match other types.
    switch (GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: return CHECKBOX_NAME;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return RADIOBUTTON_NAME;
        // Push buttons, default buttons and group boxes all end here as CTRL_BUTTON.
        default: return kind_name_of(KIND_BUTTON);
    }
}

}  // namespace

std::string class_of(HWND window) {
    // The buffer starts as an empty string, so a failed call yields "" rather than stray bytes.
    char name[ITEM_TEXT_SIZE] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string caption_of(HWND window) {
    char text[ITEM_TEXT_SIZE] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string contents_of(HWND window) {
    char text[ITEM_TEXT_SIZE] = "";
    DWORD_PTR got = 0;
    // The answer comes from the window's own thread, which may be busy or hung. The wait ends
    // after 2000 ms, or earlier for a hung thread, and caption_of takes over: for another
    // process's window GetWindowTextA reads the stored caption without sending a message.
    if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                             2000, &got))
        return caption_of(window);
    // The text was filled in by the other window's procedure, so the terminator is set here before
    // the buffer is read as a string.
    text[sizeof text - 1] = '\0';
    return text;
}

namespace {

// Copies the text into the item, so a caller may free or reuse its buffer as soon as this returns.
void add_item(Control* c, const char* text, uint64_t key) {
    Item item;
    item.text = text;
    item.key = key;
    c->items.push_back(item);
}

// An owner-drawn list or combo box without strings keeps item data, not
// texts: what its entries read as is not what it shows.
bool owner_drawn_without_strings(HWND control, ControlForm form) {
    // List and combo boxes need separate tests because their style bits differ: 0x40 is
    // LBS_HASSTRINGS on a list box but CBS_AUTOHSCROLL on a combo box, whose CBS_HASSTRINGS is
    // 0x200.
    LONG style = GetWindowLongA(control, GWL_STYLE);
    if (form == FORM_LIST_BOX)
        return (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) && !(style & LBS_HASSTRINGS);
    return (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) && !(style & CBS_HASSTRINGS);
}

void read_entries(Control* c, ControlForm form) {
    // The note only warns the reader; the entries are still listed below.
    if (owner_drawn_without_strings(c->handle, form)) c->notes.push_back(text(TXT_NOTE_OWNER_DRAWN));
    LRESULT count = list_entry_count(c->handle, form);
    for (LRESULT i = 0; i < count; i++) {
        char* text = list_entry_text(c->handle, form, i);
        if (!text) continue;  // clkitem passes over an entry it cannot read
        // The key is the entry's own index, not its place in c->items: if entry 1 cannot be read,
        // the items kept have keys 0 and 2.
        add_item(c, text, i);
        free_entry_text(text);
    }
}

void read_tab(Control* c, RemoteBuffer* b) {
    // The count is asked again on each round, so tabs that disappear during the walk end it early.
    for (LRESULT i = 0; i < tab_count(c->handle); i++) {
        const char* text = nullptr;
        ItemRead read = read_tab_text(b, c->handle, i, &text);
        // A failed read ends the walk but keeps the tabs already added. Results other than
        // ITEM_FAILED and ITEM_READ pass over just this one tab, and the index moves on.
        if (read == ITEM_FAILED) break;
        if (read == ITEM_READ) add_item(c, text, i);
    }
}

void read_list_view(Control* c, RemoteBuffer* b) {
    LRESULT count = list_view_count(c->handle);
    for (LRESULT i = 0; i < count; i++) {
        const char* text = nullptr;
        ItemRead read = read_list_view_text(b, c->handle, i, &text);
        if (read == ITEM_FAILED) break;
        if (read == ITEM_READ) add_item(c, text, i);
    }
}

// Depth-first as clkitem searches: an item, then its children, then its
// next sibling; collapsed branches too.
bool read_tree(Control* c, RemoteBuffer* b, uint64_t parent) {
    // A parent of 0 starts at the top of the tree. The key stored for each item is the tree item
    // itself, not an index.
    for (uint64_t item = tree_first_item(c->handle, parent); item; item = tree_next_item(c->handle, item)) {
        TreeItem read;
        // A false result unwinds every level of the recursion, so one failed read stops the whole
        // walk. Items added before it stay in c->items.
        if (!read_tree_item(b, c->handle, item, &read)) return false;
        // The text is copied before the recursive call, which reads through the same buffer. An
        // item without text is not listed, but its children are still visited.
        if (read.text) add_item(c, read.text, item);
        if (read.children != 0 && !read_tree(c, b, item)) return false;
    }
    return true;
}

void read_toolbar(Control* c, RemoteBuffer* b) {
    LRESULT count = toolbar_count(c->handle);
    for (LRESULT i = 0; i < count; i++) {
        WPARAM command = 0;
        const char* text = nullptr;
        ItemRead read = read_toolbar_button(b, c->handle, i, &command, &text);
        if (read == ITEM_FAILED) break;
        // The key is the button's index on the toolbar; the command is read along with the text
        // but not kept in the item.
        if (read == ITEM_READ) add_item(c, text, i);
    }
}

void read_items(Control* c, ControlForm form) {
    if (form == FORM_BUTTON) return;
    if (form == FORM_LIST_BOX || form == FORM_COMBO_BOX) return read_entries(c, form);
    // Buttons have no items, and list and combo boxes are read without this buffer. For the
    // remaining forms, a buffer that cannot be opened leaves the item list empty.
    RemoteBuffer buffer;
    if (!open_item_buffer(c->handle, form, &buffer)) return;
    switch (form) {
        case FORM_TAB: read_tab(c, &buffer); break;
        case FORM_LIST_VIEW: read_list_view(c, &buffer); break;
        case FORM_TREE_VIEW: read_tree(c, &buffer, 0); break;
        case FORM_TOOLBAR: read_toolbar(c, &buffer); break;
        default: break;
    }
    // Each reader returns to this single close, so a new case in the switch must not return from
    // the function itself.
    close_remote_buffer(&buffer);
}

Control read_control(HWND handle, const Scope& scope) {
    Control c;
    c.handle = handle;
    c.class_name = class_of(handle);
    c.caption = caption_of(handle);
    // Without scope.contents no WM_GETTEXT is sent, which spares the wait of up to two seconds on
    // a control that does not answer.
    c.text = scope.contents ? contents_of(handle) : c.caption;
    c.id = GetDlgCtrlID(handle);
    c.visible = IsWindowVisible(handle) != 0;
    c.enabled = IsWindowEnabled(handle) != 0;
    // A class that is not recognised keeps the defaults: kind 0, form -1 and a null kind_name.
    if (const ControlClass* cls = control_class_of(c.class_name.c_str())) {
        c.kind = cls->kind;
        c.form = cls->form;
        c.kind_name = cls->form == FORM_BUTTON        ? button_kind_name(handle)
                      : cls->form == FORM_COMBO_BOX ? COMBOBOX_NAME
                                                    : kind_name_of(cls->kind);
        // The scope's kind limits only the reading of items. Controls of other kinds are still
        // returned, so parent and child indices cover all descendants.
        if (scope.kind == KIND_ANY || scope.kind == cls->kind) read_items(&c, cls->form);
    }
    return c;
}

// The menu bar's commands in clkitem's order; another process's menu cannot
// be read everywhere (GetMenuItemCount then fails and nothing is listed).
bool add_menu_command(const MENUITEMINFOA& info, const char* text, void* context) {
    // context is the menu vector that inspect_window passes, and the key is the command's
    // identifier rather than its position in the menu.
    Item item;
    item.text = text;
    item.key = info.wID;
    static_cast<std::vector<Item>*>(context)->push_back(item);
    return false;
}

BOOL CALLBACK collect_top(HWND window, LPARAM param) {
    if (IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
    return TRUE;
}

// Hidden children are collected too, unlike hidden top-level windows in collect_top; their state
// is recorded later in Control::visible.
BOOL CALLBACK collect_child(HWND window, LPARAM param) {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
    return TRUE;
}

void process_facts(Window* w) {
    GetWindowThreadProcessId(w->handle, &w->pid);
    // The limited query right is enough for the image name and the WOW64 test, and is granted for
    // more processes than the full one. If opening fails, only pid is set: image stays empty and
    // bits stays 0.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, w->pid);
    if (!process) return;
    char path[MAX_PATH] = "";
    DWORD size = sizeof path;
    if (QueryFullProcessImageNameA(process, 0, path, &size)) {
        const char* name = path;
        for (const char* p = path; *p; p++)
            if (*p == '\\' || *p == '/') name = p + 1;
        w->image = name;
    }
    BOOL wow64 = FALSE;
    w->bits = IsWow64Process(process, &wow64) && wow64 ? 32 : 64;
    CloseHandle(process);
}

}  // namespace

std::vector<HWND> visible_top_windows() {
    std::vector<HWND> found;
    EnumWindows(collect_top, reinterpret_cast<LPARAM>(&found));
    return found;
}

Window inspect_window(HWND handle, const Scope& scope) {
    Window w;
    w.handle = handle;
    w.title = caption_of(handle);
    w.class_name = class_of(handle);
    w.visible = IsWindowVisible(handle) != 0;
    w.enabled = IsWindowEnabled(handle) != 0;
    GetWindowRect(handle, &w.rect);
    process_facts(&w);
    // A null menu covers both a scope that leaves the menu out and a window that has none.
    HMENU menu = scope.kind == KIND_ANY || scope.kind == KIND_MENU ? GetMenu(handle) : nullptr;
    if (menu) {
        if (GetMenuItemCount(menu) < 0) w.notes.push_back(text(TXT_NOTE_MENU_UNREADABLE));
        walk_menu_commands(menu, add_menu_command, &w.menu);
    }

    std::vector<HWND> handles;
    EnumChildWindows(handle, collect_child, reinterpret_cast<LPARAM>(&handles));
    for (HWND h : handles) w.controls.push_back(read_control(h, scope));
    // Links are made only after all controls are stored, as indices into w.controls, which stay
    // valid when the vector grows or the Window is copied. With A, then B inside A, then C, B gets
    // parent 0, A gets children {1} and roots becomes {0, 2}.
    for (size_t i = 0; i < w.controls.size(); i++) {
        // GA_PARENT gives the true parent and never an owner window, which GetParent may return.
        HWND parent = GetAncestor(w.controls[i].handle, GA_PARENT);
        int at = -1;
        for (size_t j = 0; j < w.controls.size(); j++)
            if (w.controls[j].handle == parent) at = static_cast<int>(j);
        w.controls[i].parent = at;
        // A control whose parent is not in the list, normally because it is the window itself,
        // becomes a root.
        if (at < 0)
            w.roots.push_back(static_cast<int>(i));
        else
            w.controls[at].children.push_back(static_cast<int>(i));
    }
    return w;
}

}  // namespace spy
