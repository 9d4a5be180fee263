// Dialogs: msgbox shows a standard message box, slctbox a selection window
// of push buttons, check boxes or radio buttons of its own. Both wait on the
// interpreter thread and release the input lock while the operator answers.
#include <windows.h>
#include <commctrl.h>

#include <cstring>

#include "../frontend/messages.h"
#include "../exec/host.h"
#include "../exec/valuestack.h"
#include "../shell/input_lock.h"
#include "../shell/shell.h"
#include "../shell/shell_text.h"
#include "builtins.h"
#include "shared.h"
#include "system_calls.h"

namespace {

constexpr DWORD FRONT_PAUSE_MS = 100;  // lets the main window reach the front first

// msgbox
const char DEFAULT_CAPTION[] = "Message Box";
constexpr uint64_t MSGBOX_FREE_BITS = 0x370;  // icon and default-button bits
constexpr uint64_t LAST_PLAIN_BUTTONS = 5;    // BTN_OK .. BTN_RETRYCANCEL
constexpr uint64_t CANCEL_TRY_CONTINUE = 6;   // BTN_CANCELTRYCONTINUE, Windows 2000 on
constexpr UINT MSGBOX_EXTRA_FLAGS = MB_TOPMOST | MB_SETFOREGROUND;
char msgbox_caption[128];

// slctbox
enum SelectKind : uint64_t { SB_BUTTON = 0, SB_CHECKBOX = 1, SB_RADIOBUTTON = 2 };
constexpr uint64_t SELECT_FIXED_ARGS = 4;  // kind, timeout, text, title
constexpr uint64_t SELECT_MIN_ARGS = 5;
constexpr uint64_t MAX_ITEMS = 32;
constexpr uint64_t MAX_TIMEOUT = 600;  // seconds; above it there is no limit

const char SELECT_CLASS[] = "VXS SELECT DIALOG";
constexpr DWORD SELECT_STYLE = 0x204;  // top-level, captioned, no system menu
constexpr DWORD SELECT_EX_STYLE = WS_EX_TOPMOST | WS_EX_DLGMODALFRAME;

constexpr int LABEL_ID = -1;
constexpr int PROGRESS_ID = 102;
constexpr int FIRST_ITEM_ID = 104;  // item i is 104 + i, OK follows the last item
constexpr UINT_PTR TIMER_ID = 1;
constexpr UINT TIMER_PERIOD_MS = 1000;

constexpr int MARGIN = 10;
constexpr int ITEM_GAP = 5;
constexpr int PROGRESS_HEIGHT = 12;
constexpr int OK_GAP = 15;
constexpr int FONT_HEIGHT = 12;

// The one selection window of a call, set up before it is created and read by
// its window procedure and the subclassed controls.
struct SelectWindow {
    uint64_t kind;
    uint32_t timeout;  // seconds, 0 for none
    const char* text;
    const StackValue* items;
    int count;          // n items
    int row;            // R: height of the label and of one item
    int content_width;  // CW: width of the label, the items and the progress bar
    int ok_width;
    HWND* controls;     // the items, then OK
    WNDPROC* previous;  // their procedures before subclassing
    HFONT font;
    int32_t selection;
    int radio_target;  // where Tab goes in radio mode
    uint32_t seconds_left;
};
SelectWindow select_window;

// The control that last had the focus or a key; it outlives the window, so
// the next selection window starts there when it gains the focus. Item 1
// before any window has been open.
int remembered_focus = FIRST_ITEM_ID;

const char* text_of(const StackValue& v) {
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(v.value));
}

// The runner's main window to the front before anything is shown.
void front_pause() {
    SetForegroundWindow(main_window);
    Sleep(FRONT_PAUSE_MS);
}

bool call_ostype(uint64_t* version) {
    StackValue result;
    if (!builtin_ostype(0) || !pop_value(&result)) return false;
    *version = result.value;
    return true;
}

// The box flags: an OR of one BTN_, ICON_ and one DEF_BTN constant.
// Returns 0 after logging when they are not permitted, -1 when ostype failed.
int check_msgbox_flags(uint64_t flags) {
    uint64_t buttons = flags & ~MSGBOX_FREE_BITS;
    if (buttons <= LAST_PLAIN_BUTTONS) return 1;
    if (buttons == CANCEL_TRY_CONTINUE) {
        uint64_t version;
        if (!call_ostype(&version)) return -1;
        if (version >= VERSION_WIN2000) return 1;
    }
    return fail(MSG_VALUE_NOT_PERMITTED);
}

bool is_radio() {
    return select_window.kind == SB_RADIOBUTTON;
}
bool has_ok_button() {
    return select_window.kind != SB_BUTTON;
}
int ok_id() {
    return FIRST_ITEM_ID + select_window.count;
}
int focus_stops() {
    return select_window.count + (has_ok_button() ? 1 : 0);
}
bool is_item(int id) {
    return id >= FIRST_ITEM_ID && id < ok_id();
}

HFONT create_window_font() {
    return CreateFontA(FONT_HEIGHT, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, nullptr);
}

void close_window(HWND window) {
    SendMessageA(window, WM_CLOSE, 0, 0);
}

void focus_id(HWND window, int id) {
    SetFocus(GetDlgItem(window, id));
}

void check_radio(HWND window, int id) {
    CheckRadioButton(window, FIRST_ITEM_ID, FIRST_ITEM_ID + select_window.count - 1, id);
}

// The first checked radio button, or OK when none is.
int first_checked_radio(HWND window) {
    for (int id = FIRST_ITEM_ID; id < ok_id(); ++id) {
        if (IsDlgButtonChecked(window, id) == BST_CHECKED) return id;
    }
    return ok_id();
}

void on_tab(HWND window, int id) {
    if (is_radio()) {
        // Tab alternates between the checked item and OK; Shift makes no odds.
        int checked = first_checked_radio(window);
        select_window.radio_target = checked == id ? ok_id() : checked;
        focus_id(window, select_window.radio_target);
        return;
    }
    int stops = focus_stops();
    int step = GetKeyState(VK_SHIFT) < 0 ? stops - 1 : 1;
    focus_id(window, (id - FIRST_ITEM_ID + step) % stops + FIRST_ITEM_ID);
}

// The selection of a radio button: its number, and Tab goes back to it.
void select_radio(int id) {
    select_window.selection = id - (FIRST_ITEM_ID - 1);
    select_window.radio_target = id;
}

void on_arrow(HWND window, int id, bool backwards) {
    int stops = focus_stops();
    int target = backwards ? (id - FIRST_ITEM_ID - 1 + stops) % stops + FIRST_ITEM_ID
                           : (id - FIRST_ITEM_ID + 1) % stops + FIRST_ITEM_ID;
    focus_id(window, target);
    if (is_radio() && is_item(target)) {
        // Not every button notifies a click when it gains the focus unchecked,
        // so the selection follows the check mark here.
        check_radio(window, target);
        select_radio(target);
    }
}

void on_return(HWND window, HWND control, int id) {
    if (select_window.kind == SB_BUTTON)
        SendMessageA(window, WM_COMMAND, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(control));
    else
        close_window(window);
}

// Keyboard navigation of the items and OK; everything then reaches the
// control's own procedure, so Space and the mouse work as usual.
LRESULT CALLBACK control_proc(HWND control, UINT msg, WPARAM wparam, LPARAM lparam) {
    int id = GetDlgCtrlID(control);
    int index = id - FIRST_ITEM_ID;
    if (index < 0 || index >= focus_stops()) return DefWindowProcA(control, msg, wparam, lparam);
    WNDPROC previous = select_window.previous[index];
    HWND window = GetParent(control);
    if (msg == WM_SETFOCUS) remembered_focus = id;
    if (msg == WM_KEYDOWN) {
        switch (wparam) {
            case VK_TAB: on_tab(window, id); break;
            case VK_RETURN: on_return(window, control, id); break;
            case VK_LEFT:
            case VK_UP: on_arrow(window, id, true); break;
            case VK_RIGHT:
            case VK_DOWN: on_arrow(window, id, false); break;
            default: break;
        }
        remembered_focus = id;
        // Enter may have closed the window, and this control with it.
        if (!IsWindow(control)) return 0;
    }
    return CallWindowProcA(previous, control, msg, wparam, lparam);
}

HWND create_control(HWND window, const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id) {
    return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, window,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), app_instance, nullptr);
}

void set_font(HWND control) {
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(select_window.font), TRUE);
}

void subclass(HWND control, int index) {
    select_window.controls[index] = control;
    select_window.previous[index] =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(control_proc)));
}

DWORD item_style() {
    switch (select_window.kind) {
        case SB_CHECKBOX: return BS_AUTOCHECKBOX;
        case SB_RADIOBUTTON: return BS_AUTORADIOBUTTON;
        default: return BS_PUSHBUTTON;
    }
}

void create_contents(HWND window) {
    SelectWindow& s = select_window;
    s.selection = 0;
    s.font = create_window_font();
    HWND label = create_control(window, "Static", s.text, 0, MARGIN, MARGIN, s.content_width, s.row, LABEL_ID);
    set_font(label);
    int y = MARGIN;
    if (s.timeout) {
        y = s.row + 2 * MARGIN;
        HWND progress = create_control(window, PROGRESS_CLASSA, "", PBS_SMOOTH, MARGIN, y, s.content_width,
                                       PROGRESS_HEIGHT, PROGRESS_ID);
        SendMessageA(progress, PBM_SETRANGE, 0, MAKELPARAM(0, s.timeout));
        SendMessageA(progress, PBM_SETSTEP, 1, 0);
    }
    if (has_ok_button()) y += s.row;
    for (int i = 0; i < s.count; ++i) {
        y += s.row + ITEM_GAP;
        HWND item = create_control(window, "Button", text_of(s.items[i]), item_style(), MARGIN, y, s.content_width,
                                   s.row, FIRST_ITEM_ID + i);
        set_font(item);
        subclass(item, i);
    }
    if (has_ok_button()) {
        HWND ok = create_control(window, "Button", "OK", BS_DEFPUSHBUTTON, (s.content_width - s.ok_width) / 2 + MARGIN,
                                 y + s.row + OK_GAP, s.ok_width, 2 * s.row, ok_id());
        set_font(ok);
        subclass(ok, s.count);
    }
    if (s.kind == SB_BUTTON) {
        focus_id(window, FIRST_ITEM_ID);
    } else if (s.kind == SB_CHECKBOX) {
        focus_id(window, ok_id());
    } else {
        check_radio(window, FIRST_ITEM_ID);
        s.selection = 1;
        s.radio_target = ok_id();
        focus_id(window, ok_id());
    }
    if (s.timeout) {
        SetTimer(window, TIMER_ID, TIMER_PERIOD_MS, nullptr);
        s.seconds_left = s.timeout;
    }
    call_UnlockKM();
}

// A click on an item or OK (notification 0).
bool on_click(HWND window, int id) {
    SelectWindow& s = select_window;
    if (is_item(id)) {
        if (s.kind == SB_CHECKBOX) {
            uint32_t bit = 1u << (id - FIRST_ITEM_ID);
            if (IsDlgButtonChecked(window, id) == BST_CHECKED)
                s.selection = static_cast<int32_t>(s.selection | bit);
            else
                s.selection = static_cast<int32_t>(s.selection & ~bit);
        } else if (s.kind == SB_RADIOBUTTON) {
            select_radio(id);
        } else {
            s.selection = id - (FIRST_ITEM_ID - 1);
            close_window(window);
        }
        return true;
    }
    if (has_ok_button() && id == ok_id()) {
        close_window(window);
        return true;
    }
    return false;
}

void on_timer(HWND window) {
    SendDlgItemMessageA(window, PROGRESS_ID, PBM_STEPIT, 0, 0);
    if (select_window.seconds_left > 0 && --select_window.seconds_left == 0) {
        select_window.selection = 0;
        close_window(window);
    }
}

// The focus goes back to the control that had it last, also when that was in
// an earlier selection window; a control this window lacks gives way to the
// first focus stop.
void on_window_focus(HWND window) {
    bool known = is_item(remembered_focus) || (has_ok_button() && remembered_focus == ok_id());
    focus_id(window, known ? remembered_focus : has_ok_button() ? ok_id() : FIRST_ITEM_ID);
}

LRESULT CALLBACK select_window_proc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_CREATE: create_contents(window); return 0;
        case WM_COMMAND:
            if (HIWORD(wparam) == BN_CLICKED && on_click(window, LOWORD(wparam))) return 0;
            break;
        case WM_TIMER: on_timer(window); return 0;
        case WM_SETFOCUS: on_window_focus(window); return 0;
        case WM_CLOSE: DestroyWindow(window); return 0;
        case WM_DESTROY:
            KillTimer(window, TIMER_ID);
            DeleteObject(select_window.font);
            call_RelockKM();
            PostQuitMessage(select_window.selection);
            return 0;
        default: break;
    }
    return DefWindowProcA(window, msg, wparam, lparam);
}

bool register_select_class() {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = select_window_proc;
    wc.hInstance = app_instance;
    wc.hIcon = LoadIconA(app_instance, MAKEINTRESOURCEA(ICON_RESOURCE));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = SELECT_CLASS;
    return RegisterClassExA(&wc) != 0;
}

void include_extent(HDC dc, const char* text, SIZE* largest) {
    SIZE size = {0, 0};
    GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &size);
    if (size.cx > largest->cx) largest->cx = size.cx;
    if (size.cy > largest->cy) largest->cy = size.cy;
}

// The largest text of the window and the width of OK, in the window font.
void measure_texts(SIZE* largest, int* ok_width) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = create_window_font();
    HGDIOBJ old_font = SelectObject(dc, font);
    *largest = {0, 0};
    include_extent(dc, select_window.text, largest);
    SIZE ok = {0, 0};
    GetTextExtentPoint32A(dc, "OK", 2, &ok);
    include_extent(dc, "OK", largest);
    for (int i = 0; i < select_window.count; ++i) include_extent(dc, text_of(select_window.items[i]), largest);
    *ok_width = 4 * ok.cx;
    SelectObject(dc, old_font);
    DeleteObject(font);
    DeleteDC(dc);
}

// The window rectangle: the client area from the texts' size, centred on the
// desktop, enlarged by the frame.
RECT window_rectangle(SIZE largest) {
    SelectWindow& s = select_window;
    int r = s.kind == SB_BUTTON ? 2 * largest.cy : largest.cy;
    int height = s.count * (r + ITEM_GAP) + 45 + (s.kind == SB_BUTTON ? r : 2 * r);
    if (s.kind != SB_BUTTON) height += 2 * r + OK_GAP;
    if (s.timeout) height += r + OK_GAP;
    int width;
    if (3 * height > 4 * (largest.cx + 50))
        width = 3 * height / 4;
    else
        width = largest.cx + 50 > height ? largest.cx + 50 : height;
    s.row = r;
    s.content_width = width - 2 * MARGIN;
    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    RECT rect;
    rect.left = (desktop.right - desktop.left - width) / 2;
    rect.top = (desktop.bottom - desktop.top - height) / 2;
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
    AdjustWindowRectEx(&rect, WS_SYSMENU, FALSE, WS_EX_DLGMODALFRAME);
    return rect;
}

void* heap_alloc(SIZE_T bytes) {
    return HeapAlloc(GetProcessHeap(), 0, bytes);
}
void heap_free(void* p) {
    if (p) HeapFree(GetProcessHeap(), 0, p);
}

void free_select_arrays(StackValue* args) {
    heap_free(args);
    heap_free(select_window.controls);
    heap_free(select_window.previous);
    select_window.controls = nullptr;
    select_window.previous = nullptr;
}

int check_select_args(const StackValue* args, uint64_t count) {
    if (!is_number_type(args[0].type) || !is_number_type(args[1].type)) return fail(MSG_ARG_TYPE);
    for (uint64_t i = 2; i < count; ++i) {
        if (args[i].type != TYPE_STRING) return fail(MSG_ARG_TYPE);
    }
    if (count - SELECT_FIXED_ARGS > MAX_ITEMS) return fail(MSG_TOO_MANY_ITEMS);
    return 1;
}

// Shows the window and runs its messages until it is gone; the selection is
// what it posted with its quit message. False when it could not be created.
bool run_select_window(const RECT& rect, const char* title, uint32_t* selection) {
    HWND window =
        CreateWindowExA(SELECT_EX_STYLE, SELECT_CLASS, title, SELECT_STYLE, rect.left, rect.top, rect.right - rect.left,
                        rect.bottom - rect.top, main_window, nullptr, app_instance, nullptr);
    if (!window) return false;
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    MSG msg = {};
    for (;;) {
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) break;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // A ulong of 32 bits: a mask with bit 31 must not come back sign-extended.
    *selection = static_cast<uint32_t>(msg.wParam);
    return true;
}

}  // namespace

int builtin_msgbox(uint64_t count) {
    front_pause();
    memcpy(msgbox_caption, DEFAULT_CAPTION, sizeof DEFAULT_CAPTION);
    StackValue args[3] = {
        {0, 0}, {static_cast<uint64_t>(reinterpret_cast<uintptr_t>(msgbox_caption)), TYPE_STRING}, {0, TYPE_ULONG}};
    if (!pop_args(args, count, 3, 1)) return 0;
    if (args[0].type != TYPE_STRING || args[1].type != TYPE_STRING || !is_number_type(args[2].type)) {
        return fail(MSG_ARG_TYPE);
    }
    if (check_msgbox_flags(args[2].value) != 1) return 0;
    UINT flags = static_cast<UINT>(args[2].value) | MSGBOX_EXTRA_FLAGS;
    call_UnlockKM();
    int pressed = MessageBoxA(main_window, text_of(args[0]), text_of(args[1]), flags);
    call_RelockKM();
    return push_result(static_cast<uint64_t>(static_cast<int64_t>(pressed)), TYPE_ULONG);
}

int builtin_slctbox(uint64_t count) {
    front_pause();
    StackValue* args = static_cast<StackValue*>(heap_alloc(count * sizeof(StackValue)));
    if (!args) return fail(MSG_NO_HEAP);
    for (uint64_t i = 0; i < count; ++i) args[i] = {0, 0};  // every position is required
    if (!pop_args(args, count, count, SELECT_MIN_ARGS) || !check_select_args(args, count)) {
        heap_free(args);
        return 0;
    }
    SelectWindow& s = select_window;
    s.kind = args[0].value > SB_RADIOBUTTON ? SB_BUTTON : args[0].value;
    s.timeout = args[1].value > MAX_TIMEOUT ? 0 : static_cast<uint32_t>(args[1].value);
    s.text = text_of(args[2]);
    s.items = args + SELECT_FIXED_ARGS;
    s.count = static_cast<int>(count - SELECT_FIXED_ARGS);

    // The progress bar's class comes from the common controls.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    system_calls->init_common_controls(&controls);
    if (!register_select_class()) {
        heap_free(args);
        return 0;
    }
    SIZE largest;
    measure_texts(&largest, &s.ok_width);
    RECT rect = window_rectangle(largest);

    SIZE_T handles = static_cast<SIZE_T>(focus_stops());
    s.controls = static_cast<HWND*>(heap_alloc(handles * sizeof(HWND)));
    s.previous = static_cast<WNDPROC*>(heap_alloc(handles * sizeof(WNDPROC)));
    if (!s.controls || !s.previous) {
        free_select_arrays(args);
        return fail(MSG_NO_HEAP);
    }
    memset(s.controls, 0, handles * sizeof(HWND));
    memset(s.previous, 0, handles * sizeof(WNDPROC));

    uint32_t selection = 0;
    bool shown = run_select_window(rect, text_of(args[3]), &selection);
    UnregisterClassA(SELECT_CLASS, app_instance);
    free_select_arrays(args);
    if (!shown) return 0;
    return push_result(selection, TYPE_ULONG);
}
