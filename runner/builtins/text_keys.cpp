// Text and keys: putstr and getstr write and read the n-th enabled edit
// control of a window, vkey types virtual keys into a window, holding a
// modifier down over the one key after it.
#include <windows.h>

#include <cstring>

#include "../frontend/messages.h"
#include "../exec/host.h"
#include "../exec/valuestack.h"
#include "../shell/shell.h"
#include "builtins.h"
#include "control_items.h"
#include "shared.h"

namespace {

constexpr size_t TEXT_SIZE = 256;

constexpr uint64_t KEY_LIMIT = 255;  // a key code of 255 or more makes vkey send nothing
constexpr WORD KEY_CODE_MASK = 0xFFF;
constexpr WORD QUIET_KEY = 0xE8;        // unassigned; its key-up starts every sequence
constexpr WORD FIRST_PLAIN_KEY = 0x30;  // digits, letters and the codes between go
constexpr WORD LAST_PLAIN_KEY = 0x5A;   // without scan code and extended flag
constexpr DWORD INPUT_IDLE_MS = 1000;
constexpr DWORD SETTLE_MS = 200;
constexpr DWORD ALL_ACCESS = 0x1FFFFF;  // PROCESS_ALL_ACCESS

const WORD MODIFIER_KEYS[] = {VK_SHIFT,    VK_CONTROL,  VK_MENU,  VK_LSHIFT, VK_RSHIFT,
                              VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU};

char getstr_buffer[TEXT_SIZE];

struct EditRequest {
    char* text;  // putstr: the text to write; getstr: the result buffer
    bool write;
    uint64_t index;  // 1 = the first enabled edit control still to come
    bool done;
};

// One key event of a vkey sequence.
struct KeyStroke {
    WORD code;
    bool up;
};

HWND window_of(const StackValue& slot) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(slot.value));
}

uint64_t edit_index(const StackValue& slot) {
    return static_cast<uint32_t>(slot.value) == 0 ? 1 : slot.value;
}

// Hidden edit controls count like visible ones.
BOOL CALLBACK use_edit_control(HWND control, LPARAM param) {
    EditRequest* request = reinterpret_cast<EditRequest*>(param);
    if (!is_text_edit(control)) return TRUE;
    if (request->index-- != 1) return TRUE;
    focus_control(control);
    if (request->write)
        SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(request->text));
    else
        SendMessageA(control, WM_GETTEXT, TEXT_SIZE, reinterpret_cast<LPARAM>(request->text));
    request->done = true;
    return FALSE;
}

bool run_edit_request(HWND window, EditRequest* request) {
    request->done = false;
    EnumChildWindows(window, use_edit_control, reinterpret_cast<LPARAM>(request));
    return request->done;
}

bool is_modifier(WORD code) {
    for (WORD m : MODIFIER_KEYS)
        if (m == code) return true;
    return false;
}

bool is_plain_key(WORD code) {
    return code >= FIRST_PLAIN_KEY && code <= LAST_PLAIN_KEY;
}

// The quiet key-up, then each key down and up; a modifier goes down and
// stays down over exactly the key after it. Returns the number of strokes,
// 2 x keys + 1.
size_t build_strokes(const StackValue* keys, size_t key_count, KeyStroke* out) {
    size_t n = 0;
    out[n++] = {QUIET_KEY, true};
    WORD held = 0;
    for (size_t i = 0; i < key_count; i++) {
        WORD code = static_cast<WORD>(keys[i].value & KEY_CODE_MASK);
        out[n++] = {code, false};
        if (!held && is_modifier(code)) {
            held = code;
            continue;
        }
        out[n++] = {code, true};
        if (held) out[n++] = {held, true};
        held = 0;
    }
    if (held) out[n++] = {held, true};
    return n;
}

void fill_input(const KeyStroke& stroke, INPUT* input) {
    memset(input, 0, sizeof *input);
    input->type = INPUT_KEYBOARD;
    input->ki.wVk = stroke.code;
    DWORD up = stroke.up ? KEYEVENTF_KEYUP : 0;
    if (is_plain_key(stroke.code)) {
        input->ki.wScan = 0;
        input->ki.dwFlags = up;
    } else {
        input->ki.wScan = static_cast<WORD>(MapVirtualKeyA(stroke.code, MAPVK_VK_TO_VSC));
        input->ki.dwFlags = KEYEVENTF_EXTENDEDKEY | up;
    }
    input->ki.time = 0;
    input->ki.dwExtraInfo = runner_process_id;
}

// One SendInput call, so that no other input comes between the events.
bool send_as_one_input(const KeyStroke* strokes, size_t n) {
    static_assert(sizeof(INPUT) == 40, "INPUT is the 40-byte form");
    INPUT* inputs = static_cast<INPUT*>(HeapAlloc(GetProcessHeap(), 0, n * sizeof(INPUT)));
    if (!inputs) return false;
    for (size_t i = 0; i < n; i++) fill_input(strokes[i], &inputs[i]);
    optional_functions.SendInput(static_cast<UINT>(n), inputs, sizeof(INPUT));
    HeapFree(GetProcessHeap(), 0, inputs);
    return true;
}

void send_one_by_one(const KeyStroke* strokes, size_t n) {
    for (size_t i = 0; i < n; i++) {
        DWORD flags = KEYEVENTF_EXTENDEDKEY | (strokes[i].up ? KEYEVENTF_KEYUP : 0);
        keybd_event(static_cast<BYTE>(strokes[i].code), 0, flags, runner_process_id);
    }
}

// The target's thread should be ready for input before the keys arrive.
void wait_for_target(HWND window, DWORD thread, DWORD process_id) {
    focus_control(window);
    if (HANDLE process = OpenProcess(ALL_ACCESS, FALSE, process_id)) {
        WaitForInputIdle(process, INPUT_IDLE_MS);
        CloseHandle(process);
    }
    Sleep(SETTLE_MS);
    // Left in place on return: the keys that follow still reach the target.
    AttachThreadInput(GetCurrentThreadId(), thread, TRUE);
}

// What the keys of a vkey call allow, checked in the order written.
enum KeyCheck { KEYS_WRONG_TYPE, KEYS_OK, KEYS_TOO_LARGE };

KeyCheck check_keys(const StackValue* keys, size_t key_count) {
    for (size_t i = 0; i < key_count; i++) {
        if (!is_number_type(keys[i].type)) return KEYS_WRONG_TYPE;
        if (keys[i].value >= KEY_LIMIT) return KEYS_TOO_LARGE;
    }
    return KEYS_OK;
}

// The work of vkey once its arguments are taken; returns the handler's result.
int type_keys(const StackValue* args, uint64_t count) {
    if (!is_number_type(args[0].type)) return fail(MSG_ARG_TYPE);
    size_t key_count = static_cast<size_t>(count - 1);
    KeyCheck check = check_keys(args + 1, key_count);
    if (check == KEYS_WRONG_TYPE) return fail(MSG_ARG_TYPE);
    HWND window = window_of(args[0]);
    if (check == KEYS_TOO_LARGE || !IsWindow(window)) return push_result(0, TYPE_BOOLEAN);

    size_t n = 2 * key_count + 1;
    KeyStroke* strokes = static_cast<KeyStroke*>(HeapAlloc(GetProcessHeap(), 0, n * sizeof(KeyStroke)));
    if (!strokes) return fail(MSG_NO_HEAP);
    n = build_strokes(args + 1, key_count, strokes);
    DWORD process_id = 0;
    DWORD thread = GetWindowThreadProcessId(window, &process_id);
    wait_for_target(window, thread, process_id);
    bool sent = true;
    if (optional_functions.SendInput)
        sent = send_as_one_input(strokes, n);
    else
        send_one_by_one(strokes, n);
    HeapFree(GetProcessHeap(), 0, strokes);
    if (!sent) return fail(MSG_NO_HEAP);
    return push_result(1, TYPE_BOOLEAN);
}

}  // namespace

int builtin_putstr(uint64_t count) {
    StackValue args[3] = {{0, 0}, {0, 0}, {1, TYPE_ULONG}};  // window, text required; the first edit
    if (!pop_args(args, count, 3, 2)) return 0;
    if (!is_number_type(args[0].type) || args[1].type != TYPE_STRING || !is_number_type(args[2].type))
        return fail(MSG_ARG_TYPE);
    EditRequest request = {reinterpret_cast<char*>(static_cast<uintptr_t>(args[1].value)), true, edit_index(args[2]),
                           false};
    bool written = run_edit_request(window_of(args[0]), &request);
    return push_result(written ? 1 : 0, TYPE_BOOLEAN);
}

int builtin_getstr(uint64_t count) {
    // Cleared first, so that even a failed call leaves no old text behind.
    memset(getstr_buffer, 0, sizeof getstr_buffer);
    StackValue args[2] = {{0, 0}, {1, TYPE_ULONG}};  // window required; the first edit
    if (!pop_args(args, count, 2, 1)) return 0;
    if (!is_number_type(args[0].type) || !is_number_type(args[1].type)) return fail(MSG_ARG_TYPE);
    EditRequest request = {getstr_buffer, false, edit_index(args[1]), false};
    run_edit_request(window_of(args[0]), &request);
    getstr_buffer[TEXT_SIZE - 1] = '\0';
    return push_result(reinterpret_cast<uintptr_t>(getstr_buffer), TYPE_STRING);
}

int builtin_vkey(uint64_t count) {
    if (count < 2) return pop_args(nullptr, count, count, 2);
    StackValue* args =
        static_cast<StackValue*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, count * sizeof(StackValue)));
    if (!args) return fail(MSG_NO_HEAP);
    int result = pop_args(args, count, count, 2) ? type_keys(args, count) : 0;
    HeapFree(GetProcessHeap(), 0, args);
    return result;
}
