// The input hooks (hooks.h).
#include "hooks.h"

#include "recording.h"

namespace {

// Runs the mouse and keyboard hooks on a thread of their own and posts what they see to the thread
// given to start_hooks. The two callbacks run inside the message loop of hook_main, so held needs
// no lock. start_hooks waits on hooks_ready before it reads hooks_set, and stop_hooks ends the
// loop with WM_QUIT and waits for the thread.
DWORD worker_thread_id;
DWORD hook_thread_id;
HANDLE hook_thread;
HANDLE hooks_ready;
bool hooks_set;
bool held[256];  // keys down, to tell the modifiers held with a key

// x goes in the low 32 bits and y in the high 32, so LPARAM must be 64 bits wide. Going through
// uint32_t keeps a negative x from spreading its sign into y: (-1, 2) packs as 0x00000002FFFFFFFF.
LPARAM pack_point(POINT pt) {
    return static_cast<LPARAM>(static_cast<uint64_t>(static_cast<uint32_t>(pt.x)) |
                               (static_cast<uint64_t>(static_cast<uint32_t>(pt.y)) << 32));
}

// Either side's key, or the one without a side.
struct ModifierKeys {
    uint32_t bit, key, left, right;
};
const ModifierKeys MODIFIER_KEYS[] = {
    {record::MOD_SHIFT_KEY, VK_SHIFT, VK_LSHIFT, VK_RSHIFT},
    {record::MOD_CONTROL_KEY, VK_CONTROL, VK_LCONTROL, VK_RCONTROL},
    {record::MOD_ALT_KEY, VK_MENU, VK_LMENU, VK_RMENU},
};

uint32_t modifiers_held() {
    uint32_t bits = 0;
    for (const ModifierKeys& m : MODIFIER_KEYS)
        if (held[m.key] || held[m.left] || held[m.right]) bits |= m.bit;
    return bits;
}

LRESULT CALLBACK mouse_hook(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HC_ACTION && (wparam == WM_LBUTTONDOWN || wparam == WM_LBUTTONUP)) {
        const MSLLHOOKSTRUCT* m = reinterpret_cast<const MSLLHOOKSTRUCT*>(lparam);
        if (!(m->flags & LLMHF_INJECTED))
            PostThreadMessageA(worker_thread_id, WM_RECORD_MOUSE, wparam, pack_point(m->pt));
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

LRESULT CALLBACK keyboard_hook(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HC_ACTION) {
        const KBDLLHOOKSTRUCT* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
        bool down = wparam == WM_KEYDOWN || wparam == WM_SYSKEYDOWN;
        if (!(k->flags & LLKHF_INJECTED) && k->vkCode < 256) {
            // Posted before held is updated, so the first press of Shift does not report Shift as
            // held with itself.
            if (down) PostThreadMessageA(worker_thread_id, WM_RECORD_KEY, k->vkCode, modifiers_held());
            held[k->vkCode] = down;
        }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

DWORD WINAPI hook_main(LPVOID) {
    HINSTANCE self = GetModuleHandleA(nullptr);
    HHOOK mouse = SetWindowsHookExA(WH_MOUSE_LL, mouse_hook, self, 0);
    HHOOK keyboard = SetWindowsHookExA(WH_KEYBOARD_LL, keyboard_hook, self, 0);
    hooks_set = mouse && keyboard;
    MSG msg;
    // The queue must exist before hooks_ready is set; otherwise the WM_QUIT could be lost and
    // stop_hooks would wait forever.
    PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the queue stop_hooks posts to
    SetEvent(hooks_ready);
    // Low-level hooks are called through this thread's message loop.
    while (hooks_set && GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    if (mouse) UnhookWindowsHookEx(mouse);
    if (keyboard) UnhookWindowsHookEx(keyboard);
    return 0;
}

}  // namespace

POINT point_of(LPARAM packed) {
    uint64_t bits = static_cast<uint64_t>(packed);
    // The int32_t casts bring back the sign of points left of or above the primary monitor.
    return {static_cast<LONG>(static_cast<int32_t>(bits & 0xFFFFFFFF)),
            static_cast<LONG>(static_cast<int32_t>(bits >> 32))};
}

bool start_hooks(DWORD worker_thread) {
    worker_thread_id = worker_thread;
    hooks_ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    hook_thread = CreateThread(nullptr, 0, hook_main, nullptr, 0, &hook_thread_id);
    if (!hook_thread) return false;
    WaitForSingleObject(hooks_ready, INFINITE);
    if (!hooks_set) {
        // With hooks_set false the thread skips its loop, removes whichever hook was set and
        // returns, so this wait ends.
        WaitForSingleObject(hook_thread, INFINITE);
        CloseHandle(hook_thread);
        hook_thread = nullptr;
    }
    return hooks_set;
}

void stop_hooks() {
    if (!hook_thread) return;
    PostThreadMessageA(hook_thread_id, WM_QUIT, 0, 0);
    WaitForSingleObject(hook_thread, INFINITE);
    CloseHandle(hook_thread);
    // Cleared so that a second call returns at once.
    hook_thread = nullptr;
}
