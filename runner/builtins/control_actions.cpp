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
#include "control_items.h"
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

constexpr DWORD ENABLE_WAIT_MS = 1000;  // a disabled button that stays disabled
constexpr DWORD ENABLE_POLL_MS = 10;
constexpr UINT LIST_VIEW_STATES = 15;  // selected, focused, cut, drop-highlighted
constexpr UINT LIST_VIEW_CHOSEN = LVIS_FOCUSED | LVIS_SELECTED;

struct ClickRequest {
    HWND window;          // whose descendants and menu are searched
    const char* item;     // the text an item's text must begin with
    uint64_t kind;        // KIND_ANY or one kind
    uint32_t flag;        // check / expand / select at all
    uint64_t occurrence;  // 1 = the next match acts
};

// Set by whichever control step acted.
bool item_done;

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

bool entry_matches(HWND control, ControlForm form, WPARAM index, const char* item) {
    char* text = list_entry_text(control, form, index);
    if (!text) return false;
    bool matches = item_begins_with(text, item);
    free_entry_text(text);
    return matches;
}

bool list_box_step(ClickRequest* request, HWND control) {
    LRESULT count = list_entry_count(control, FORM_LIST_BOX);
    for (LRESULT i = 0; i < count; i++) {
        if (!entry_matches(control, FORM_LIST_BOX, i, request->item) || !match_acts(request)) continue;
        focus_control(control);
        SendMessageA(control, LB_SETCURSEL, i, 0);
        notify_parent(control, LBN_SELCHANGE);
        return true;
    }
    return false;
}

bool combo_box_step(ClickRequest* request, HWND control) {
    LRESULT count = list_entry_count(control, FORM_COMBO_BOX);
    for (LRESULT i = 0; i < count; i++) {
        if (!entry_matches(control, FORM_COMBO_BOX, i, request->item) || !match_acts(request)) continue;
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
    if (!open_item_buffer(control, FORM_TAB, &buffer)) return false;
    bool acted = false;
    for (LRESULT i = 0; !acted && i < tab_count(control); i++) {
        const char* text = nullptr;
        ItemRead read = read_tab_text(&buffer, control, i, &text);
        if (read == ITEM_FAILED) break;
        if (read == ITEM_NONE || !item_begins_with(text, request->item) || !match_acts(request)) continue;
        choose_tab(control, i);
        acted = true;
    }
    close_remote_buffer(&buffer);
    return acted;
}

// List view: every item examined loses its states; with the flag the chosen
// one becomes focused and selected. When that last state cannot be written,
// nothing was sent, and the control has no matching item.
bool list_view_step(ClickRequest* request, HWND control) {
    RemoteBuffer buffer;
    if (!open_item_buffer(control, FORM_LIST_VIEW, &buffer)) return false;
    LRESULT count = list_view_count(control);
    bool acted = false;
    for (LRESULT i = 0; !acted && i < count; i++) {
        const char* read_text = nullptr;
        ItemRead read = read_list_view_text(&buffer, control, i, &read_text);
        if (read == ITEM_FAILED) break;
        char text[REMOTE_TEXT_SIZE];
        strcpy(text, read == ITEM_READ ? read_text : "");
        focus_control(control);
        if (!set_list_view_state(&buffer, control, i, 0, LIST_VIEW_STATES)) break;
        if (!request->flag || read != ITEM_READ || !item_begins_with(text, request->item) || !match_acts(request))
            continue;
        acted = set_list_view_state(&buffer, control, i, LIST_VIEW_CHOSEN, LIST_VIEW_STATES);
        break;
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
    for (uint64_t item = tree_first_item(control, parent); item; item = tree_next_item(control, item)) {
        TreeItem read;
        if (!read_tree_item(buffer, control, item, &read)) return false;
        if (read.text && item_begins_with(read.text, request->item) && match_acts(request)) {
            choose_tree_item(request, control, item, read.state, read.children);
            return true;
        }
        if (read.children != 0 && tree_view_step(request, control, buffer, item)) return true;
    }
    return false;
}

bool tree_view_roots_step(ClickRequest* request, HWND control) {
    RemoteBuffer buffer;
    if (!open_item_buffer(control, FORM_TREE_VIEW, &buffer)) return false;
    bool acted = tree_view_step(request, control, &buffer, 0);
    close_remote_buffer(&buffer);
    return acted;
}

// Toolbar: the button's command goes to the toolbar's parent, as a click on
// it would send it.
bool toolbar_step(ClickRequest* request, HWND control) {
    RemoteBuffer buffer;
    if (!open_item_buffer(control, FORM_TOOLBAR, &buffer)) return false;
    LRESULT count = toolbar_count(control);
    bool acted = false;
    for (LRESULT i = 0; !acted && i < count; i++) {
        WPARAM command = 0;
        const char* text = nullptr;
        ItemRead read = read_toolbar_button(&buffer, control, i, &command, &text);
        if (read == ITEM_FAILED) break;
        if (read == ITEM_NONE || !item_begins_with(text, request->item) || !match_acts(request)) continue;
        focus_control(control);
        SendMessageA(GetParent(control), WM_COMMAND, LOWORD(command), lparam_of(control));
        acted = true;
    }
    close_remote_buffer(&buffer);
    return acted;
}

bool button_step(ClickRequest* request, HWND control) {
    char text[ITEM_TEXT_SIZE] = "";
    GetWindowTextA(control, text, sizeof text);
    if (!item_begins_with(text, request->item) || !match_acts(request)) return false;
    press_button(request, control);
    return true;
}

// The step of each form of control, in the order of ControlForm.
bool (*const CONTROL_STEPS[])(ClickRequest* request, HWND control) = {
    button_step, list_box_step, combo_box_step, tab_step, tree_view_roots_step, list_view_step, toolbar_step,
};

bool control_acts(ClickRequest* request, HWND control) {
    char class_name[ITEM_TEXT_SIZE] = "";
    GetClassNameA(control, class_name, sizeof class_name);
    const ControlClass* c = control_class_of(class_name);
    return c && kind_allowed(request, c->kind) && CONTROL_STEPS[c->form](request, control);
}

BOOL CALLBACK control_step(HWND control, LPARAM request) {
    if (!control_acts(reinterpret_cast<ClickRequest*>(request), control)) return TRUE;
    item_done = true;
    SetLastError(ERROR_SUCCESS);
    return FALSE;
}

// A submenu's own text is never compared; a grayed submenu is not searched,
// a grayed command is still chosen.
bool menu_command_acts(const MENUITEMINFOA& info, const char* text, void* context) {
    ClickRequest* request = static_cast<ClickRequest*>(context);
    if (!item_begins_with(text, request->item) || !match_acts(request)) return false;
    focus_control(request->window);
    PostMessageA(request->window, WM_COMMAND, info.wID, 0);
    return true;
}

bool menu_step(ClickRequest* request, HMENU menu) {
    return walk_menu_commands(menu, menu_command_acts, request);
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
