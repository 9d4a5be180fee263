// Gathering the facts of clicks and keys (facts.h).
#include "facts.h"

#include <commctrl.h>

#include "control_items.h"
#include "inventory.h"

namespace record {

namespace {

constexpr UINT MENU_GET_HANDLE = 0x01E1;  // MN_GETHMENU, sent to a popup menu's window
constexpr DWORD READ_TIMEOUT_MS = 2000;   // a target that does not answer a read in time is passed over
constexpr DWORD MENU_MODES = GUI_INMENUMODE | GUI_POPUPMENUMODE | GUI_SYSTEMMENUMODE;

const char POPUP_MENU_CLASS[] = "#32768";
const char COMBO_LIST_CLASS[] = "ComboLBox";
const char COMBO_EX_CLASS[] = "ComboBoxEx32";

// Top-level windows whose clicks are no part of the recorded program: the
// notification area (where the recorder's own icon sits) and the taskbar.
const char* const SHELL_CLASSES[] = {"Shell_TrayWnd", "__winex11_standalone_tray", "NotifyIconOverflowWindow"};

using spy::caption_of;
using spy::class_of;

bool is_class(HWND window, const char* name) {
    return lstrcmpiA(class_of(window).c_str(), name) == 0;
}

bool is_own(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid == GetCurrentProcessId();
}

bool is_shell(HWND root) {
    std::string name = class_of(root);
    for (const char* shell : SHELL_CLASSES)
        if (lstrcmpiA(name.c_str(), shell) == 0) return true;
    return false;
}

WindowFacts window_facts(HWND root) {
    WindowFacts w;
    w.handle = reinterpret_cast<uintptr_t>(root);
    w.title = caption_of(root);
    w.class_name = class_of(root);
    return w;
}

POINT client_point(HWND control, POINT screen) {
    ScreenToClient(control, &screen);
    return screen;
}

bool is_group_box(HWND window) {
    return is_class(window, "Button") && (GetWindowLongA(window, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

// The control under the point. A group box lets clicks through to the
// controls it frames, but the pointer's window search may still name it (it
// cannot ask another program's group box where it is transparent): then the
// visible sibling under the point, topmost first, and within it its child.
HWND control_at(HWND hit, POINT screen) {
    if (!is_group_box(hit)) return hit;
    HWND parent = GetParent(hit);
    for (HWND h = GetWindow(hit, GW_HWNDFIRST); h; h = GetWindow(h, GW_HWNDNEXT)) {
        RECT r;
        if (h == hit || !IsWindowVisible(h) || is_group_box(h) || !GetWindowRect(h, &r) || !PtInRect(&r, screen))
            continue;
        for (HWND inner = h; inner && inner != parent;) {
            h = inner;
            POINT at = client_point(h, screen);
            inner = ChildWindowFromPointEx(h, at, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
            if (inner == h) break;
        }
        return h;
    }
    return hit;
}

ClickForm button_form(HWND button, bool* is_group) {
    LONG type = GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK;
    *is_group = type == BS_GROUPBOX;
    switch (type) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: return CLICK_CHECK_BOX;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return CLICK_RADIO_BUTTON;
        default: return CLICK_PLAIN;
    }
}

// The texts clkitem compares, of the hit's kind and in its walk order, up to
// the hit: the control `control` itself (a button) or its item `key`. The
// hit's own text goes to `text`; false when the walk does not reach it.
bool walk_to_hit(const spy::Window& w, uint64_t kind, HWND control, bool whole_control, uint64_t key, std::string* text,
                 std::vector<std::string>* earlier) {
    for (const spy::Control& c : w.controls) {
        if (!c.kind_name || c.kind != kind) continue;
        if (c.form == FORM_BUTTON) {
            if (whole_control && c.handle == control) {
                *text = c.caption;
                return true;
            }
            earlier->push_back(c.caption);
            continue;
        }
        for (const spy::Item& item : c.items) {
            if (!whole_control && c.handle == control && item.key == key) {
                *text = item.text;
                return true;
            }
            earlier->push_back(item.text);
        }
    }
    return false;
}

bool menu_walk_to_hit(const spy::Window& w, uint64_t command, std::string* text, std::vector<std::string>* earlier) {
    for (const spy::Item& item : w.menu) {
        if (item.key == command) {
            *text = item.text;
            return true;
        }
        earlier->push_back(item.text);
    }
    return false;
}

// The clicked item's own text, by the reader clkitem uses for its control.
bool hit_text(HWND control, ControlForm form, uint64_t key, RemoteBuffer* buffer, std::string* text) {
    const char* read = nullptr;
    switch (form) {
        case FORM_BUTTON: *text = caption_of(control); return true;
        case FORM_LIST_BOX:
        case FORM_COMBO_BOX: {
            char* entry = list_entry_text(control, form, static_cast<WPARAM>(key));
            if (!entry) return false;
            *text = entry;
            free_entry_text(entry);
            return true;
        }
        case FORM_TAB:
            if (read_tab_text(buffer, control, static_cast<WPARAM>(key), &read) != ITEM_READ) return false;
            break;
        case FORM_LIST_VIEW:
            if (read_list_view_text(buffer, control, static_cast<LRESULT>(key), &read) != ITEM_READ) return false;
            break;
        case FORM_TREE_VIEW: {
            TreeItem item;
            if (!read_tree_item(buffer, control, key, &item) || !item.text) return false;
            read = item.text;
            break;
        }
        case FORM_TOOLBAR: {
            WPARAM command = 0;
            if (read_toolbar_button(buffer, control, static_cast<LRESULT>(key), &command, &read) != ITEM_READ)
                return false;
            break;
        }
    }
    *text = read;
    return true;
}

// A click on `control` (or its item `key`) of kind `kind` in `root`.
bool item_click(HWND root, HWND control, uint64_t kind, bool whole_control, uint64_t key, ControlForm form,
                RemoteBuffer* buffer, Pending* out) {
    Action& a = out->action;
    if (!hit_text(control, form, key, buffer, &a.text)) return false;
    a.type = ACTION_CLICK;
    a.window = window_facts(root);
    a.kind = kind;
    out->root = root;
    out->control = control;
    out->whole_control = whole_control;
    out->item = key;
    return true;
}

// The combo box a click opened last: its list may be closed again by the
// time the click on the list is looked at, and the list does not name it.
HWND opened_combo;

// The combo box whose drop-down list is open, among the window's.
HWND dropped_combo(HWND root) {
    spy::Window w = spy::inspect_window(root, {KIND_LIST, false});
    for (const spy::Control& c : w.controls) {
        if (c.form != FORM_COMBO_BOX) continue;
        DWORD_PTR dropped = 0;
        if (SendMessageTimeoutA(c.handle, CB_GETDROPPEDSTATE, 0, 0, SMTO_ABORTIFHUNG, READ_TIMEOUT_MS, &dropped) &&
            dropped)
            return c.handle;
    }
    return nullptr;
}

// The window a drop-down list or popup menu belongs to: its owner's, or the
// foreground window (the list and the menu take no activation).
HWND owner_root(HWND popup) {
    HWND owner = GetWindow(popup, GW_OWNER);
    if (!owner) owner = GetParent(popup);
    if (!owner || owner == GetDesktopWindow()) owner = GetForegroundWindow();
    return owner ? GetAncestor(owner, GA_ROOT) : nullptr;
}

// An entry of an open drop-down list: the combo box's entry (the outer
// ComboBoxEx32's where the list belongs to one, as clkitem meets it first).
bool combo_list_click(HWND list, POINT screen, Pending* out) {
    HWND root = owner_root(list);
    if (!root || is_own(root)) return false;
    HWND combo = opened_combo && IsWindow(opened_combo) && GetAncestor(opened_combo, GA_ROOT) == root
                     ? opened_combo
                     : dropped_combo(root);
    if (!combo) return false;
    HWND parent = GetParent(combo);
    if (parent && is_class(parent, COMBO_EX_CLASS)) combo = parent;
    LRESULT index = list_entry_at(list, client_point(list, screen));
    if (index < 0) return false;
    out->action.form = CLICK_COMBO_BOX;
    return item_click(root, combo, KIND_LIST, false, static_cast<uint64_t>(index), FORM_COMBO_BOX, nullptr, out);
}

// A command of an open popup menu, where this process can read the menu.
bool menu_command(HWND menu_window, int position, Pending* out) {
    HMENU menu = reinterpret_cast<HMENU>(SendMessageA(menu_window, MENU_GET_HANDLE, 0, 0));
    if (!menu || position < 0) return false;
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE;
    if (!GetMenuItemInfoA(menu, position, TRUE, &info) || info.hSubMenu || (info.fType & MFT_SEPARATOR)) return false;
    GUITHREADINFO gui = {};
    gui.cbSize = sizeof gui;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(menu_window, nullptr), &gui) || !gui.hwndMenuOwner) return false;
    HWND root = GetAncestor(gui.hwndMenuOwner, GA_ROOT);
    if (!root || is_own(root)) return false;
    spy::Window w = spy::inspect_window(root, {KIND_MENU, false});
    Action& a = out->action;
    a.type = ACTION_CLICK;
    a.window = window_facts(root);
    a.kind = KIND_MENU;
    return menu_walk_to_hit(w, info.wID, &a.text, &a.earlier);
}

bool menu_click(HWND menu_window, POINT screen, Pending* out) {
    HMENU menu = reinterpret_cast<HMENU>(SendMessageA(menu_window, MENU_GET_HANDLE, 0, 0));
    if (!menu) return false;
    return menu_command(menu_window, MenuItemFromPoint(nullptr, menu, screen), out);
}

// The highlighted command of the open popup menu of `thread`, for Enter.
struct MenuSearch {
    DWORD thread;
    HWND found;
};

BOOL CALLBACK find_menu_window(HWND window, LPARAM param) {
    MenuSearch* search = reinterpret_cast<MenuSearch*>(param);
    if (!IsWindowVisible(window) || !is_class(window, POPUP_MENU_CLASS) ||
        GetWindowThreadProcessId(window, nullptr) != search->thread)
        return TRUE;
    search->found = window;
    return FALSE;
}

bool highlighted_menu_command(DWORD thread, Pending* out) {
    MenuSearch search = {thread, nullptr};
    EnumWindows(find_menu_window, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return false;
    HMENU menu = reinterpret_cast<HMENU>(SendMessageA(search.found, MENU_GET_HANDLE, 0, 0));
    int count = menu ? GetMenuItemCount(menu) : -1;
    for (int i = 0; i < count; i++)
        if (GetMenuState(menu, i, MF_BYPOSITION) & MF_HILITE) return menu_command(search.found, i, out);
    return false;
}

bool control_click(HWND control, POINT screen, Pending* out) {
    const ControlClass* cls = control_class_of(class_of(control).c_str());
    if (!cls || !IsWindowEnabled(control)) return false;
    HWND root = GetAncestor(control, GA_ROOT);
    POINT at = client_point(control, screen);
    if (cls->form == FORM_BUTTON) {
        bool group = false;
        out->action.form = button_form(control, &group);
        return !group && item_click(root, control, KIND_BUTTON, true, 0, FORM_BUTTON, nullptr, out);
    }
    if (cls->form == FORM_LIST_BOX) {
        LRESULT index = list_entry_at(control, at);
        return index >= 0 &&
               item_click(root, control, KIND_LIST, false, static_cast<uint64_t>(index), FORM_LIST_BOX, nullptr, out);
    }
    if (cls->form == FORM_COMBO_BOX) {
        opened_combo = control;  // the click opens the list; the entry chosen there counts
        return false;
    }
    RemoteBuffer buffer;
    if (!open_item_buffer(control, cls->form, &buffer)) return false;
    uint64_t key = 0;
    bool hit = false;
    switch (cls->form) {
        case FORM_TAB: {
            LRESULT index = tab_item_at(&buffer, control, at);
            hit = index >= 0;
            key = static_cast<uint64_t>(index);
            break;
        }
        case FORM_LIST_VIEW: {
            LRESULT index = list_view_item_at(&buffer, control, at);
            hit = index >= 0;
            key = static_cast<uint64_t>(index);
            break;
        }
        case FORM_TREE_VIEW:
            key = tree_item_at(&buffer, control, at);
            hit = key != 0;
            break;
        case FORM_TOOLBAR: {
            LRESULT index = toolbar_button_at(&buffer, control, at);
            hit = index >= 0;
            key = static_cast<uint64_t>(index);
            break;
        }
        default: break;
    }
    hit = hit && item_click(root, control, cls->kind, false, key, cls->form, &buffer, out);
    close_remote_buffer(&buffer);
    return hit;
}

// putstr's count of the edit: its place among the window's enabled edits.
struct EditCount {
    HWND edit;
    uint64_t seen;
    uint64_t number;
};

BOOL CALLBACK count_edit(HWND window, LPARAM param) {
    EditCount* count = reinterpret_cast<EditCount*>(param);
    if (!is_text_edit(window)) return TRUE;
    count->seen++;
    if (window != count->edit) return TRUE;
    count->number = count->seen;
    return FALSE;
}

uint64_t edit_number(HWND root, HWND edit) {
    EditCount count = {edit, 0, 0};
    EnumChildWindows(root, count_edit, reinterpret_cast<LPARAM>(&count));
    return count.number;
}

bool in_menu_mode(DWORD thread) {
    GUITHREADINFO gui = {};
    gui.cbSize = sizeof gui;
    return GetGUIThreadInfo(thread, &gui) && (gui.flags & MENU_MODES);
}

}  // namespace

bool click_facts(POINT screen, Pending* out) {
    *out = Pending();
    HWND hit = WindowFromPoint(screen);
    if (!hit || is_own(hit) || !IsWindowEnabled(hit)) return false;
    if (is_class(hit, POPUP_MENU_CLASS)) return menu_click(hit, screen, out);
    if (is_class(hit, COMBO_LIST_CLASS)) return combo_list_click(hit, screen, out);
    HWND root = GetAncestor(hit, GA_ROOT);
    if (!root || is_own(root) || is_shell(root)) return false;
    return control_click(control_at(hit, screen), screen, out);
}

bool key_facts(uint32_t key, uint32_t modifiers, Pending* out) {
    *out = Pending();
    HWND foreground = GetForegroundWindow();
    if (!foreground || is_own(foreground) || is_shell(foreground)) return false;
    DWORD thread = GetWindowThreadProcessId(foreground, nullptr);
    GUITHREADINFO gui = {};
    gui.cbSize = sizeof gui;
    GetGUIThreadInfo(thread, &gui);
    Action& a = out->action;
    a.type = ACTION_KEY;
    a.key = key;
    a.modifiers = modifiers;
    a.in_menu = (gui.flags & MENU_MODES) != 0;
    // Enter on a highlighted command chooses it, where the menu can be read.
    if (a.in_menu && key == VKEY_RETURN && modifiers == 0 && highlighted_menu_command(thread, out)) return true;
    HWND focus = gui.hwndFocus ? gui.hwndFocus : foreground;
    HWND root = GetAncestor(focus, GA_ROOT);
    if (!root || is_own(root)) return false;
    a.window = window_facts(root);
    if (is_text_edit(focus)) {
        a.edit_focused = true;
        a.edit_multiline = (GetWindowLongA(focus, GWL_STYLE) & ES_MULTILINE) != 0;
        a.edit_handle = reinterpret_cast<uintptr_t>(focus);
        a.edit_number = edit_number(root, focus);
        a.edit_text = spy::contents_of(focus);
        out->control = focus;
    }
    return true;
}

void settle(Pending* p) {
    Action& a = p->action;
    if (a.type == ACTION_KEY) {
        HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(a.window.handle));
        if (!a.in_menu && IsWindow(window)) a.in_menu = in_menu_mode(GetWindowThreadProcessId(window, nullptr));
        if (p->control && IsWindow(p->control)) a.edit_text = spy::contents_of(p->control);
        return;
    }
    if (!p->control || !IsWindow(p->control)) return;
    if (p->root && IsWindow(p->root)) {
        spy::Window w = spy::inspect_window(p->root, {a.kind, false});
        std::string text;
        std::vector<std::string> earlier;
        if (walk_to_hit(w, a.kind, p->control, p->whole_control, p->item, &text, &earlier)) {
            a.text = text;
            a.earlier = earlier;
        }
    }
    if (a.kind == KIND_BUTTON && a.form == CLICK_CHECK_BOX) {
        DWORD_PTR state = 0;
        if (SendMessageTimeoutA(p->control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, READ_TIMEOUT_MS, &state))
            a.checked = state == BST_CHECKED;
    } else if (a.kind == KIND_TREE) {
        RemoteBuffer buffer;
        if (!open_item_buffer(p->control, FORM_TREE_VIEW, &buffer)) return;
        TreeItem item;
        if (read_tree_item(&buffer, p->control, p->item, &item)) {
            a.has_children = item.children != 0;
            a.expanded = (item.state & TVIS_EXPANDED) != 0;
        }
        close_remote_buffer(&buffer);
    }
}

}  // namespace record
