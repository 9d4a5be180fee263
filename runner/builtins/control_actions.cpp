// Control actions: clkitem operates a control item or menu command of another
// program, ctrlw shows, closes or activates a window; bring_to_front and
// focus_control put a window or control in the foreground first.
#include <windows.h>
#include <commctrl.h>

#include <cstddef>
#include <cstring>

#include "../frontend/messages.h"
#include "../exec/host.h"
#include "../exec/valuestack.h"
#include "../shell/input_lock.h"
#include "../shell/shell.h"
#include "builtins.h"
#include "remote_buffer.h"
#include "shared.h"

namespace {

constexpr DWORD FOCUS_PHASE_MS = 1000;  // each waiting phase of focus_control
constexpr DWORD FOCUS_POLL_MS = 100;
constexpr DWORD SETTLED_MS = 50;      // a control that already has the focus
constexpr int FOREGROUND_POLLS = 10;  // bring_to_front waits up to 10 x 50 ms
constexpr DWORD FOREGROUND_POLL_MS = 50;
const char CONSOLE_CLASS[] = "ConsoleWindowClass";

bool is_console_window(HWND window) {
    char name[256] = "";
    return window && GetClassNameA(window, name, sizeof name) && lstrcmpiA(name, CONSOLE_CLASS) == 0;
}

// A console in the foreground gives the foreground away only after input: one
// motionless mouse event.
void nudge_console() {
    if (!optional_functions.SendInput) return;
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = MOUSEEVENTF_MOVE;
    static_assert(sizeof(INPUT) == 40, "INPUT is the 40-byte form");
    optional_functions.SendInput(1, &input, sizeof input);
}

DWORD thread_of(HWND window) {
    return GetWindowThreadProcessId(window, nullptr);
}

// The control's parent window, or null for a top-level window.
HWND parent_of(HWND control) {
    HWND parent = GetAncestor(control, GA_PARENT);
    return parent == GetDesktopWindow() ? nullptr : parent;
}

// Detaches thread `a`'s input from thread `b`'s. Detaching can take the
// foreground away from the window that just got it (Wine then leaves no
// foreground window at all), so it is given back without any attachment.
void detach_input(DWORD a, DWORD b, HWND front) {
    AttachThreadInput(a, b, FALSE);
    if (front && GetForegroundWindow() != front) SetForegroundWindow(front);
}

// First phase of focus_control: the parent to the front, then SetFocus on the
// control from inside its thread's input state.
bool focus_through_parent(HWND control, HWND parent) {
    bring_to_front(parent);
    UpdateWindow(parent);
    DWORD me = GetCurrentThreadId();
    DWORD target = thread_of(control);
    BOOL attached = target != me && AttachThreadInput(me, target, TRUE);
    DWORD start = GetTickCount();
    bool focused = false;
    while (!focused) {
        if (GetTickCount() - start > FOCUS_PHASE_MS || stop_requested) break;
        Sleep(FOCUS_POLL_MS);
        // SetFocus returns the previous focus, which may be none: whether the
        // control has it now is what counts.
        if (IsWindowVisible(control)) SetFocus(control);
        focused = GetFocus() == control;
    }
    if (attached) detach_input(me, target, GetAncestor(control, GA_ROOT));
    return focused;
}

}  // namespace

void bring_to_front(HWND window) {
    if (!window || GetForegroundWindow() == window) return;
    HWND foreground = GetForegroundWindow();
    DWORD t_foreground = thread_of(foreground);
    DWORD t_window = thread_of(window);
    DWORD me = GetCurrentThreadId();
    // Only what was attached here is detached again: the runner's own threads
    // stay attached for the whole script.
    BOOL window_attached = AttachThreadInput(t_window, t_foreground, TRUE);
    if (is_console_window(foreground)) nudge_console();
    BOOL me_attached = t_foreground != me && AttachThreadInput(me, t_foreground, TRUE);

    DWORD saved_timeout = 0;
    SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &saved_timeout, 0);
    SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0);
    SetForegroundWindow(window);
    SetFocus(window);
    SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0,
                          reinterpret_cast<PVOID>(static_cast<uintptr_t>(saved_timeout)), 0);

    if (me_attached) detach_input(me, t_foreground, window);
    if (window_attached) detach_input(t_window, t_foreground, window);
    for (int i = 0; i < FOREGROUND_POLLS && GetForegroundWindow() != window; i++) Sleep(FOREGROUND_POLL_MS);
}

int focus_control(HWND control) {
    if (GetForegroundWindow() == control || GetFocus() == control) {
        Sleep(SETTLED_MS);
        return 1;
    }
    call_SetActiveWnd(control);
    HWND parent = parent_of(control);
    if (parent && focus_through_parent(control, parent)) return 1;

    // Second phase: the control itself to the front.
    UpdateWindow(control);
    DWORD start = GetTickCount();
    while (!stop_requested) {
        Sleep(FOCUS_POLL_MS);
        if (GetForegroundWindow() == control) return 1;
        bring_to_front(control);
        if (GetTickCount() - start > FOCUS_PHASE_MS) break;
    }
    return 0;
}

namespace {

// --- clkitem -----------------------------------------------------------------

// Control kinds, the values of the CTRL_ constants; any other value is "any".
constexpr uint64_t KIND_BUTTON = 0;
constexpr uint64_t KIND_LIST = 1;  // list boxes and combo boxes
constexpr uint64_t KIND_TAB = 2;
constexpr uint64_t KIND_MENU = 3;
constexpr uint64_t KIND_TREE = 4;
constexpr uint64_t KIND_LIST_VIEW = 5;
constexpr uint64_t KIND_TOOLBAR = 6;
constexpr uint64_t KIND_ANY = ~0ull;  // -1

constexpr DWORD ENABLE_WAIT_MS = 1000;  // a disabled button that stays disabled
constexpr DWORD ENABLE_POLL_MS = 10;
constexpr size_t TEXT_SIZE = 256;  // window texts, class names, menu texts
constexpr LRESULT LONGEST_LIST_TEXT = 0x7FFFFFFF;

// Tree items are read with their text, state and child count.
constexpr UINT TREE_ITEM_MASK = TVIF_TEXT | TVIF_STATE | TVIF_CHILDREN;
constexpr UINT LIST_VIEW_STATES = 15;  // selected, focused, cut, drop-highlighted
constexpr UINT LIST_VIEW_CHOSEN = LVIS_FOCUSED | LVIS_SELECTED;
constexpr UINT MENU_DETAILS = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE;
constexpr UINT MENU_SKIPPED_TYPES = MFT_SEPARATOR | MFT_BITMAP;
constexpr UINT MENU_UNAVAILABLE = MFS_DISABLED | MFS_GRAYED;

// Structure layouts in the control's process, [0] 64-bit and [1] 32-bit
// (WOW64); each buffer holds the structure and then a 256-byte text area at
// the structure's size. Buffers are allocated at the 64-bit size.
struct TabItemLayout {
    size_t size, mask, text, text_max;
};
constexpr TabItemLayout TAB_ITEM[2] = {{40, 0, 16, 24}, {28, 0, 12, 16}};

struct ListViewItemLayout {
    size_t size, mask, item, state, state_mask, text, text_max;
};
constexpr ListViewItemLayout LIST_VIEW_ITEM[2] = {{88, 0, 4, 12, 16, 24, 32}, {60, 0, 4, 12, 16, 20, 24}};

struct TreeItemLayout {
    size_t size, mask, item, state, state_mask, text, text_max, children;
};
constexpr TreeItemLayout TREE_ITEM[2] = {{56, 0, 8, 16, 20, 24, 32, 44}, {40, 0, 4, 8, 12, 16, 20, 32}};

struct ToolbarButtonLayout {
    size_t size, command;
};
constexpr ToolbarButtonLayout TOOLBAR_BUTTON[2] = {{32, 4}, {20, 4}};

static_assert(sizeof(TCITEMA) == 40 && offsetof(TCITEMA, pszText) == 16 && offsetof(TCITEMA, cchTextMax) == 24,
              "64-bit TCITEMA layout");
static_assert(offsetof(LVITEMA, state) == 12 && offsetof(LVITEMA, stateMask) == 16 &&
                  offsetof(LVITEMA, pszText) == 24 && offsetof(LVITEMA, cchTextMax) == 32,
              "64-bit LVITEMA layout");
static_assert(sizeof(TVITEMA) == 56 && offsetof(TVITEMA, hItem) == 8 && offsetof(TVITEMA, state) == 16 &&
                  offsetof(TVITEMA, pszText) == 24 && offsetof(TVITEMA, cChildren) == 44,
              "64-bit TVITEMA layout");
static_assert(sizeof(TBBUTTON) == 32 && offsetof(TBBUTTON, idCommand) == 4, "64-bit TBBUTTON layout");
static_assert(sizeof(MENUITEMINFOA) == 80, "MENUITEMINFOA is the 80-byte form");

template <typename Layout>
const Layout& layout_for(const Layout (&layouts)[2], const RemoteBuffer& buffer) {
    return layouts[buffer.narrow ? 1 : 0];
}

struct ClickRequest {
    HWND window;          // whose descendants and menu are searched
    const char* item;     // the text an item's text must begin with
    uint64_t kind;        // KIND_ANY or one kind
    uint32_t flag;        // check / expand / select at all
    uint64_t occurrence;  // 1 = the next match acts
};

// Set by whichever control step acted.
bool item_done;

bool begins_with(const char* text, const char* prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

bool kind_allowed(const ClickRequest* request, uint64_t kind) {
    return request->kind == KIND_ANY || request->kind == kind;
}

// Every match counts down; the one that finds the counter at 1 acts.
bool match_acts(ClickRequest* request) {
    return request->occurrence-- == 1;
}

HWND window_of(uint64_t value) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
}

LPARAM lparam_of(HWND window) {
    return reinterpret_cast<LPARAM>(window);
}

void notify_parent(HWND control, WORD code) {
    WPARAM wparam = MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code);
    SendMessageA(GetParent(control), WM_COMMAND, wparam, lparam_of(control));
}

// Button: enable it, then click it when its check state differs from the flag
// (a push button reads as unchecked).
void wait_until_enabled(HWND button) {
    EnableWindow(button, TRUE);
    DWORD start = GetTickCount();
    while (!IsWindowEnabled(button) && !stop_requested && GetTickCount() - start < ENABLE_WAIT_MS)
        Sleep(ENABLE_POLL_MS);
}

void press_button(const ClickRequest* request, HWND button) {
    wait_until_enabled(button);
    HWND parent = GetParent(button);
    DWORD me = GetCurrentThreadId();
    DWORD target = thread_of(parent);
    BOOL attached = target && target != me && AttachThreadInput(me, target, TRUE);
    SetActiveWindow(parent);
    // The button's own state: its identifier need not be unique in its parent.
    LRESULT state = SendMessageA(button, BM_GETCHECK, 0, 0);
    if ((state == BST_UNCHECKED && request->flag) || (state == BST_CHECKED && !request->flag))
        PostMessageA(button, BM_CLICK, 0, 0);
    if (attached) AttachThreadInput(me, target, FALSE);
}

// List and combo box entries in the ANSI code page, from the wide forms: the
// ANSI forms sent across processes are not converted everywhere. A heap text
// to free, or null when the entry cannot be read.
char* list_entry_text(HWND control, UINT length_message, UINT text_message, WPARAM index) {
    LRESULT length = SendMessageW(control, length_message, index, 0);
    if (length < 0 || length > LONGEST_LIST_TEXT) return nullptr;
    HANDLE heap = GetProcessHeap();
    WCHAR* wide = static_cast<WCHAR*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, (length + 1) * sizeof(WCHAR)));
    if (!wide) return nullptr;
    char* text = nullptr;
    LRESULT got = SendMessageW(control, text_message, index, reinterpret_cast<LPARAM>(wide));
    if (got >= 0) {
        int chars = static_cast<int>(got < length ? got : length);
        int bytes = WideCharToMultiByte(CP_ACP, 0, wide, chars, nullptr, 0, nullptr, nullptr);
        text = static_cast<char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, bytes + 1));
        if (text) WideCharToMultiByte(CP_ACP, 0, wide, chars, text, bytes, nullptr, nullptr);
    }
    HeapFree(heap, 0, wide);
    return text;
}

bool entry_matches(HWND control, UINT length_message, UINT text_message, WPARAM index, const char* item) {
    char* text = list_entry_text(control, length_message, text_message, index);
    if (!text) return false;
    bool matches = begins_with(text, item);
    HeapFree(GetProcessHeap(), 0, text);
    return matches;
}

bool list_box_step(ClickRequest* request, HWND control) {
    LRESULT count = SendMessageW(control, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; i++) {
        if (!entry_matches(control, LB_GETTEXTLEN, LB_GETTEXT, i, request->item) || !match_acts(request)) continue;
        focus_control(control);
        SendMessageA(control, LB_SETCURSEL, i, 0);
        notify_parent(control, LBN_SELCHANGE);
        return true;
    }
    return false;
}

bool combo_box_step(ClickRequest* request, HWND control) {
    LRESULT count = SendMessageW(control, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; i++) {
        if (!entry_matches(control, CB_GETLBTEXTLEN, CB_GETLBTEXT, i, request->item) || !match_acts(request)) continue;
        focus_control(control);
        SendMessageA(control, CB_SETCURSEL, i, 0);
        notify_parent(control, CBN_SELENDOK);
        notify_parent(control, CBN_SELCHANGE);
        return true;
    }
    return false;
}

// The tab control moves its selection away and back with two arrow keys, so
// that it tells its parent itself and the parent shows the tab's page.
void choose_tab(HWND control, WPARAM index) {
    SendMessageA(control, TCM_SETCURSEL, index, 0);
    SendMessageA(control, TCM_SETCURFOCUS, index, 0);
    const WPARAM away = index == 0 ? VK_RIGHT : VK_LEFT;
    const WPARAM back = index == 0 ? VK_LEFT : VK_RIGHT;
    const WPARAM keys[2] = {away, back};
    for (WPARAM key : keys) {
        SendMessageA(control, WM_KEYDOWN, key, 1);
        SendMessageA(control, WM_KEYUP, key, 1);
    }
}

bool tab_step(ClickRequest* request, HWND control) {
    RemoteBuffer buffer;
    if (!open_remote_buffer(control, TAB_ITEM[0].size + REMOTE_TEXT_SIZE, &buffer)) return false;
    const TabItemLayout& at = layout_for(TAB_ITEM, buffer);
    bool acted = false;
    for (LRESULT i = 0; !acted && i < SendMessageA(control, TCM_GETITEMCOUNT, 0, 0); i++) {
        clear_remote(&buffer);
        put_u32(&buffer, at.mask, TCIF_TEXT);
        put_target_pointer(&buffer, at.text, at.size);
        put_u32(&buffer, at.text_max, REMOTE_TEXT_SIZE);
        LRESULT read = 0;
        if (!exchange_remote(&buffer, control, TCM_GETITEMA, i, &read)) break;
        if (!read || !begins_with(remote_text(&buffer, at.size), request->item) || !match_acts(request)) continue;
        choose_tab(control, i);
        acted = true;
    }
    close_remote_buffer(&buffer);
    return acted;
}

// List view: every item examined loses its states; with the flag the chosen
// one becomes focused and selected.
bool set_list_view_state(RemoteBuffer* buffer, HWND control, LRESULT index, UINT state) {
    const ListViewItemLayout& at = layout_for(LIST_VIEW_ITEM, *buffer);
    clear_remote(buffer);
    put_u32(buffer, at.mask, LVIF_STATE);
    put_u32(buffer, at.item, static_cast<uint32_t>(index));
    put_u32(buffer, at.state, state);
    put_u32(buffer, at.state_mask, LIST_VIEW_STATES);
    LRESULT done = 0;
    return exchange_remote(buffer, control, LVM_SETITEMSTATE, index, &done);
}

bool list_view_step(ClickRequest* request, HWND control) {
    RemoteBuffer buffer;
    if (!open_remote_buffer(control, LIST_VIEW_ITEM[0].size + REMOTE_TEXT_SIZE, &buffer)) return false;
    const ListViewItemLayout& at = layout_for(LIST_VIEW_ITEM, buffer);
    LRESULT count = SendMessageA(control, LVM_GETITEMCOUNT, 0, 0);
    bool acted = false;
    for (LRESULT i = 0; !acted && i < count; i++) {
        clear_remote(&buffer);
        put_u32(&buffer, at.mask, LVIF_TEXT);
        put_u32(&buffer, at.item, static_cast<uint32_t>(i));
        put_target_pointer(&buffer, at.text, at.size);
        put_u32(&buffer, at.text_max, REMOTE_TEXT_SIZE);
        LRESULT read = 0;
        if (!exchange_remote(&buffer, control, LVM_GETITEMA, 0, &read)) break;
        char text[REMOTE_TEXT_SIZE];
        strcpy(text, read ? remote_text(&buffer, at.size) : "");
        focus_control(control);
        if (!set_list_view_state(&buffer, control, i, 0)) break;
        if (!request->flag || !read || !begins_with(text, request->item) || !match_acts(request)) continue;
        set_list_view_state(&buffer, control, i, LIST_VIEW_CHOSEN);
        acted = true;
    }
    close_remote_buffer(&buffer);
    return acted;
}

// Tree view: depth-first, each item before its children and its children
// before its next sibling, collapsed branches included. An item has children
// when its child count is not 0 (a count, or I_CHILDRENCALLBACK).
void choose_tree_item(const ClickRequest* request, HWND control, uint64_t item, uint32_t state, int32_t children) {
    LPARAM handle = static_cast<LPARAM>(item);
    SendMessageA(control, TVM_SELECTITEM, TVGN_CARET, handle);
    bool expanded = (state & TVIS_EXPANDED) != 0;
    if (children == 0) return;
    if (request->flag && !expanded) SendMessageA(control, TVM_EXPAND, TVE_EXPAND, handle);
    if (!request->flag && expanded) SendMessageA(control, TVM_EXPAND, TVE_COLLAPSE, handle);
}

bool tree_view_step(ClickRequest* request, HWND control, RemoteBuffer* buffer, uint64_t parent) {
    const TreeItemLayout& at = layout_for(TREE_ITEM, *buffer);
    uint64_t item = parent ? SendMessageA(control, TVM_GETNEXTITEM, TVGN_CHILD, static_cast<LPARAM>(parent))
                           : SendMessageA(control, TVM_GETNEXTITEM, TVGN_ROOT, 0);
    while (item) {
        clear_remote(buffer);
        put_u32(buffer, at.mask, TREE_ITEM_MASK);
        put_handle(buffer, at.item, item);
        put_u32(buffer, at.state_mask, TVIS_EXPANDED);
        put_target_pointer(buffer, at.text, at.size);
        put_u32(buffer, at.text_max, REMOTE_TEXT_SIZE);
        LRESULT read = 0;
        if (!exchange_remote(buffer, control, TVM_GETITEMA, 0, &read)) return false;
        uint32_t state = get_u32(buffer, at.state);
        int32_t children = static_cast<int32_t>(get_u32(buffer, at.children));
        if (read && begins_with(remote_text(buffer, at.size), request->item) && match_acts(request)) {
            choose_tree_item(request, control, item, state, children);
            return true;
        }
        if (children != 0 && tree_view_step(request, control, buffer, item)) return true;
        item = SendMessageA(control, TVM_GETNEXTITEM, TVGN_NEXT, static_cast<LPARAM>(item));
    }
    return false;
}

bool tree_view_roots_step(ClickRequest* request, HWND control) {
    RemoteBuffer buffer;
    if (!open_remote_buffer(control, TREE_ITEM[0].size + REMOTE_TEXT_SIZE, &buffer)) return false;
    bool acted = tree_view_step(request, control, &buffer, 0);
    close_remote_buffer(&buffer);
    return acted;
}

// Toolbar: the button's command goes to the toolbar's parent, as a click on
// it would send it.
bool toolbar_step(ClickRequest* request, HWND control) {
    RemoteBuffer buffer;
    if (!open_remote_buffer(control, TOOLBAR_BUTTON[0].size + REMOTE_TEXT_SIZE, &buffer)) return false;
    const ToolbarButtonLayout& at = layout_for(TOOLBAR_BUTTON, buffer);
    LRESULT count = SendMessageA(control, TB_BUTTONCOUNT, 0, 0);
    bool acted = false;
    for (LRESULT i = 0; !acted && i < count; i++) {
        LRESULT done = 0;
        clear_remote(&buffer);
        if (!exchange_remote(&buffer, control, TB_GETBUTTON, i, &done)) break;
        if (!done) continue;
        WPARAM command = get_u32(&buffer, at.command);
        // The message has no length limit: a text that would overrun the area is
        // not asked for.
        LRESULT length = SendMessageA(control, TB_GETBUTTONTEXTA, command, 0);
        if (length < 0 || length >= static_cast<LRESULT>(REMOTE_TEXT_SIZE)) continue;
        SendMessageA(control, TB_GETBUTTONTEXTA, command, target_address(&buffer, at.size));
        if (!pull_remote(&buffer, at.size, REMOTE_TEXT_SIZE)) break;
        if (!begins_with(remote_text(&buffer, at.size), request->item) || !match_acts(request)) continue;
        focus_control(control);
        SendMessageA(GetParent(control), WM_COMMAND, LOWORD(command), lparam_of(control));
        acted = true;
    }
    close_remote_buffer(&buffer);
    return acted;
}

// The steps of the list, tab, tree, list-view and toolbar controls, by class
// (compared without case).
struct ControlClass {
    const char* name;
    uint64_t kind;
    bool (*step)(ClickRequest* request, HWND control);
};
const ControlClass CONTROL_CLASSES[] = {
    {"LISTBOX", KIND_LIST, list_box_step},
    {"COMBOBOX", KIND_LIST, combo_box_step},
    {"ComboBoxEx32", KIND_LIST, combo_box_step},
    {"SysTabControl32", KIND_TAB, tab_step},
    {"SysTreeView32", KIND_TREE, tree_view_roots_step},
    {"SysListView32", KIND_LIST_VIEW, list_view_step},
    {"ToolbarWindow32", KIND_TOOLBAR, toolbar_step},
};
const char BUTTON_CLASS[] = "BUTTON";

bool control_acts(ClickRequest* request, HWND control) {
    char class_name[TEXT_SIZE] = "";
    char text[TEXT_SIZE] = "";
    GetClassNameA(control, class_name, sizeof class_name);
    GetWindowTextA(control, text, sizeof text);
    if (lstrcmpiA(class_name, BUTTON_CLASS) == 0) {
        if (!kind_allowed(request, KIND_BUTTON) || !begins_with(text, request->item) || !match_acts(request))
            return false;
        press_button(request, control);
        return true;
    }
    for (const ControlClass& c : CONTROL_CLASSES) {
        if (lstrcmpiA(class_name, c.name) == 0) return kind_allowed(request, c.kind) && c.step(request, control);
    }
    return false;
}

BOOL CALLBACK control_step(HWND control, LPARAM request) {
    if (!control_acts(reinterpret_cast<ClickRequest*>(request), control)) return TRUE;
    item_done = true;
    SetLastError(ERROR_SUCCESS);
    return FALSE;
}

// A menu item's text (empty when it has none) and its type, state,
// identifier and submenu.
bool read_menu_item(HMENU menu, int position, MENUITEMINFOA* info, char* text) {
    text[0] = '\0';
    *info = {};
    info->cbSize = sizeof *info;
    info->fMask = MIIM_TYPE;
    if (!GetMenuItemInfoA(menu, position, TRUE, info)) return false;
    if (info->cch != 0) {
        *info = {};
        info->cbSize = sizeof *info;
        info->fMask = MIIM_TYPE;
        info->dwTypeData = text;
        info->cch = TEXT_SIZE;
        if (!GetMenuItemInfoA(menu, position, TRUE, info)) return false;
        text[TEXT_SIZE - 1] = '\0';
    }
    *info = {};
    info->cbSize = sizeof *info;
    info->fMask = MENU_DETAILS;
    return GetMenuItemInfoA(menu, position, TRUE, info) != 0;
}

// A submenu's own text is never compared; a grayed submenu is not searched,
// a grayed command is still chosen.
bool menu_step(ClickRequest* request, HMENU menu) {
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; i++) {
        MENUITEMINFOA info;
        char text[TEXT_SIZE];
        if (!read_menu_item(menu, i, &info, text) || (info.fType & MENU_SKIPPED_TYPES)) continue;
        if (info.hSubMenu) {
            if (!(info.fState & MENU_UNAVAILABLE) && menu_step(request, info.hSubMenu)) return true;
            continue;
        }
        if (!begins_with(text, request->item) || !match_acts(request)) continue;
        focus_control(request->window);
        PostMessageA(request->window, WM_COMMAND, info.wID, 0);
        return true;
    }
    return false;
}

// Below 1 counts as 1: as a signed number for a long, 0 for a ulong.
uint64_t occurrence_of(const StackValue& arg) {
    if (arg.type == TYPE_LONG) {
        int32_t n = static_cast<int32_t>(arg.value);
        return n < 1 ? 1 : static_cast<uint64_t>(n);
    }
    uint32_t n = static_cast<uint32_t>(arg.value);
    return n == 0 ? 1 : n;
}

// --- ctrlw -------------------------------------------------------------------

constexpr uint64_t LAST_SHOW_COMMAND = 10;      // WIN_SHOWDEFAULT; 0 to 10 go to ShowWindow
constexpr uint64_t CLOSE_COMMAND = ~0ull - 1;   // WIN_CLOSE, the whole 64-bit word
constexpr uint64_t FOREGROUND_COMMAND = ~0ull;  // WIN_FOREGROUND

}  // namespace

int builtin_clkitem(uint64_t count) {
    // window and item required; any kind, TRUE, the first match
    StackValue args[5] = {{0, 0}, {0, 0}, {KIND_ANY, TYPE_LONG}, {1, TYPE_BOOLEAN}, {1, TYPE_ULONG}};
    if (!pop_args(args, count, 5, 2)) return 0;
    if (!is_number_type(args[0].type) || args[1].type != TYPE_STRING || !is_number_type(args[2].type) ||
        args[3].type != TYPE_BOOLEAN || !is_number_type(args[4].type))
        return fail(MSG_ARG_TYPE);
    ClickRequest request;
    request.window = window_of(args[0].value);
    request.item = reinterpret_cast<const char*>(static_cast<uintptr_t>(args[1].value));
    request.kind = args[2].value <= KIND_TOOLBAR ? args[2].value : KIND_ANY;
    request.flag = static_cast<uint32_t>(args[3].value);
    request.occurrence = occurrence_of(args[4]);
    if (!request.window) return push_result(0, TYPE_BOOLEAN);

    focus_control(request.window);
    item_done = false;
    // A window without descendants ends the enumeration with 0 and no error.
    SetLastError(ERROR_SUCCESS);
    BOOL enumerated = EnumChildWindows(request.window, control_step, reinterpret_cast<LPARAM>(&request));
    bool ok = enumerated || GetLastError() == ERROR_SUCCESS;
    bool result = false;
    if (item_done)
        result = ok;
    else if (kind_allowed(&request, KIND_MENU) && menu_step(&request, GetMenu(request.window)))
        result = ok;
    return push_result(result ? 1 : 0, TYPE_BOOLEAN);
}

int builtin_ctrlw(uint64_t count) {
    StackValue args[2] = {{0, 0}, {0, 0}};  // both required
    if (!pop_args(args, count, 2, 2)) return 0;
    if (!is_number_type(args[0].type) || !is_number_type(args[1].type)) return fail(MSG_ARG_TYPE);
    HWND window = window_of(args[0].value);
    uint64_t command = args[1].value;
    if (command <= LAST_SHOW_COMMAND)
        ShowWindow(window, static_cast<int>(command));
    else if (command == CLOSE_COMMAND)
        PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    else if (command == FOREGROUND_COMMAND)
        SetForegroundWindow(window);
    else
        return push_result(0, TYPE_BOOLEAN);
    // What Windows made of the command is not looked at.
    return push_result(1, TYPE_BOOLEAN);
}
