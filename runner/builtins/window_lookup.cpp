// Window lookup: getwid and getchildwid wait for a window or control by its
// title, winfo reads one property of a window, chkstring looks for a text
// among a window's visible descendants.
#include <windows.h>

#include <cstring>

#include "../frontend/messages.h"
#include "../exec/host.h"
#include "../exec/valuestack.h"
#include "builtins.h"
#include "shared.h"
#include "window_search.h"

namespace {

constexpr size_t TEXT_SIZE = 256;          // window texts and class names take part up to 255 bytes
constexpr DWORD ROUND_MS = 100;            // pause before the first round and after each one
constexpr uint64_t UNIT_MSEC = 1;          // UNIT_MSEC; any other unit means seconds
constexpr uint32_t LIMIT_MS = 30000;       // longest wait in milliseconds
constexpr uint32_t LIMIT_SEC = 30;         // longest wait in seconds
constexpr uint64_t WAIT_INFINITE = ~0ull;  // WAIT_INFINITE as written, never as stored
constexpr UINT PLACEMENT_LENGTH = 44;      // WINDOWPLACEMENT

// winfo selectors (the INF_ constants; 6 has no constant).
enum InfoSelector : uint64_t {
    INFO_TITLE = 0,
    INFO_CLASS = 1,
    INFO_PARENT = 2,
    INFO_TOP = 3,
    INFO_LEFT = 4,
    INFO_BOTTOM = 5,
    INFO_RIGHT = 6,
    INFO_WIDTH = 7,
    INFO_HEIGHT = 8,
    INFO_XPOS = 9,
    INFO_YPOS = 10,
    INFO_STATUS = 11,
};

char info_text[TEXT_SIZE];

const char* text_of(const StackValue& slot) {
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(slot.value));
}

HWND window_of(const StackValue& slot) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(slot.value));
}

uint64_t handle_value(HWND window) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(window));
}

// The child text lives in a variable's or literal's own storage; the cut is
// made there, as the script's value is meant to be shortened with it.
void cut_child_text(const StackValue& slot) {
    char* text = reinterpret_cast<char*>(static_cast<uintptr_t>(slot.value));
    if (text && strlen(text) > CHILD_TEXT_LIMIT) text[CHILD_TEXT_LIMIT] = '\0';
}

// The wait in milliseconds, or WAIT_INFINITE. Only the all-ones word is
// unlimited; everything else is held to 30 s by its low 32 bits.
uint64_t wait_limit_ms(uint64_t timeout, uint64_t unit) {
    if (timeout == WAIT_INFINITE) return WAIT_INFINITE;
    uint32_t low = static_cast<uint32_t>(timeout);
    if (unit == UNIT_MSEC) return low > LIMIT_MS ? LIMIT_MS : low;
    return (low > LIMIT_SEC ? LIMIT_SEC : low) * 1000ull;
}

// Rounds of an exact pass and then a prefix pass, 100 ms apart, until a
// window is found, the wait is over or a stop is requested.
HWND wait_for_window(HWND parent, WindowSearch* search, uint64_t limit_ms, DWORD start) {
    HWND found = nullptr;
    Sleep(ROUND_MS);
    while (!stop_requested) {
        found = search_round(parent, search);
        if (found) break;
        Sleep(ROUND_MS);
        uint64_t elapsed = static_cast<DWORD>(GetTickCount() - start);
        if (limit_ms != WAIT_INFINITE && elapsed > limit_ms) break;
    }
    return found;
}

// The sign of a 32-bit coordinate carried into the whole value word.
uint64_t signed_word(LONG n) {
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(n)));
}

int push_info_text(HWND window, bool class_name) {
    memset(info_text, 0, sizeof info_text);
    if (class_name)
        GetClassNameA(window, info_text, sizeof info_text);
    else
        GetWindowTextA(window, info_text, sizeof info_text);
    return push_result(reinterpret_cast<uintptr_t>(info_text), TYPE_STRING);
}

int push_rect_value(HWND window, uint64_t selector) {
    RECT r = {0, 0, 0, 0};
    GetWindowRect(window, &r);
    switch (selector) {
        case INFO_TOP:
        case INFO_YPOS: return push_result(signed_word(r.top), TYPE_LONG);
        case INFO_LEFT:
        case INFO_XPOS: return push_result(signed_word(r.left), TYPE_LONG);
        case INFO_BOTTOM: return push_result(signed_word(r.bottom), TYPE_LONG);
        case INFO_RIGHT: return push_result(signed_word(r.right), TYPE_LONG);
        case INFO_WIDTH: return push_result(signed_word(r.right - r.left), TYPE_ULONG);
        default: return push_result(signed_word(r.bottom - r.top), TYPE_ULONG);
    }
}

int push_show_state(HWND window) {
    WINDOWPLACEMENT placement = {};
    static_assert(sizeof(WINDOWPLACEMENT) == PLACEMENT_LENGTH, "WINDOWPLACEMENT is the 44-byte form");
    placement.length = PLACEMENT_LENGTH;
    GetWindowPlacement(window, &placement);
    return push_result(placement.showCmd, TYPE_ULONG);
}

}  // namespace

int builtin_getwid(uint64_t count) {
    DWORD start = GetTickCount();
    // title required; no class; no wait; UNIT_SEC; no child text
    StackValue args[5] = {{0, 0}, {0, TYPE_STRING}, {0, TYPE_ULONG}, {0, TYPE_ULONG}, {0, TYPE_STRING}};
    if (!pop_args(args, count, 5, 1)) return 0;
    if (args[0].type != TYPE_STRING || args[1].type != TYPE_STRING || !is_number_type(args[2].type) ||
        !is_number_type(args[3].type) || args[4].type != TYPE_STRING)
        return fail(MSG_ARG_TYPE);
    cut_child_text(args[4]);
    WindowSearch search = {text_of(args[0]), text_of(args[1]), text_of(args[4]), true, nullptr};
    HWND found = wait_for_window(nullptr, &search, wait_limit_ms(args[2].value, args[3].value), start);
    return push_result(handle_value(found), TYPE_ULONG);
}

int builtin_getchildwid(uint64_t count) {
    DWORD start = GetTickCount();
    // parent and title required; no class; no wait; UNIT_SEC
    StackValue args[5] = {{0, 0}, {0, 0}, {0, TYPE_STRING}, {0, TYPE_ULONG}, {0, TYPE_ULONG}};
    if (!pop_args(args, count, 5, 2)) return 0;
    if (!is_number_type(args[0].type) || args[1].type != TYPE_STRING || args[2].type != TYPE_STRING ||
        !is_number_type(args[3].type) || !is_number_type(args[4].type))
        return fail(MSG_ARG_TYPE);
    WindowSearch search = {text_of(args[1]), text_of(args[2]), nullptr, true, nullptr};
    HWND parent = window_of(args[0]);
    // A parent of 0 would make EnumChildWindows walk the top-level windows.
    HWND found =
        parent ? wait_for_window(parent, &search, wait_limit_ms(args[3].value, args[4].value), start) : nullptr;
    return push_result(handle_value(found), TYPE_ULONG);
}

int builtin_winfo(uint64_t count) {
    StackValue args[2] = {{0, 0}, {0, 0}};
    if (!pop_args(args, count, 2, 2)) return 0;
    if (!is_number_type(args[0].type) || !is_number_type(args[1].type)) return fail(MSG_ARG_TYPE);
    HWND window = window_of(args[0]);
    uint64_t selector = args[1].value;
    switch (selector) {
        case INFO_TITLE: return push_info_text(window, false);
        case INFO_CLASS: return push_info_text(window, true);
        case INFO_PARENT: return push_result(handle_value(GetParent(window)), TYPE_ULONG);
        case INFO_STATUS: return push_show_state(window);
        default:
            if (selector >= INFO_TOP && selector <= INFO_YPOS) return push_rect_value(window, selector);
            return push_result(0, TYPE_ULONG);
    }
}

int builtin_chkstring(uint64_t count) {
    StackValue args[2] = {{0, 0}, {0, 0}};
    if (!pop_args(args, count, 2, 2)) return 0;
    if (!is_number_type(args[0].type) || args[1].type != TYPE_STRING) return fail(MSG_ARG_TYPE);
    cut_child_text(args[1]);
    HWND window = window_of(args[0]);
    // Window 0 would make EnumChildWindows look at the top-level windows.
    bool seen = window && has_child_text(window, text_of(args[1]));
    return push_result(seen ? 1 : 0, TYPE_BOOLEAN);
}
