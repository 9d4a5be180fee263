// clkitem's menu search, run in-process against a window and menu of this
// program's own: under Wine another process's menu cannot be read
// (GetMenuItemCount gives -1), so the menu rules cannot be shown across
// processes there. The built-in's code is called as the interpreter calls it
// (arguments pushed, handler called, result popped); this program provides
// what the runner's shell provides to it.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../common/wtest.h"
#include "builtins.h"
#include "exec/host.h"
#include "exec/valuestack.h"
#include "inproc_shell.h"

// --- the window under test -----------------------------------------------------

namespace {

enum {
    ID_OPEN = 201,         // &File > &Open...
    ID_EXIT = 202,         // &File > E&xit, after a separator
    ID_HIDDEN = 203,       // &Grayed (a grayed submenu) > Hidden Command
    ID_GRAYED = 204,       // &Edit > Gra&yed Command, grayed
    ID_GO_ON = 205,        // &Edit > Go on
    ID_OPEN_BUTTON = 301,  // button "&Open"
    ID_GO_BUTTON = 302,    // button "Go"
};

constexpr uint64_t ANY_KIND = ~0ull;
constexpr uint64_t MENU_KIND = 3;  // CTRL_MENU

std::vector<int> commands;  // WM_COMMAND identifiers the window received

LRESULT CALLBACK window_proc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_COMMAND) {
        commands.push_back(LOWORD(wparam));
        return 0;
    }
    return DefWindowProcA(window, msg, wparam, lparam);
}

HMENU make_menu() {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, ID_OPEN, "&Open...");
    AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(file, MF_STRING, ID_EXIT, "E&xit");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    HMENU grayed = CreatePopupMenu();
    AppendMenuA(grayed, MF_STRING, ID_HIDDEN, "Hidden Command");
    AppendMenuA(bar, MF_POPUP | MF_GRAYED, reinterpret_cast<UINT_PTR>(grayed), "&Grayed");
    HMENU edit = CreatePopupMenu();
    AppendMenuA(edit, MF_STRING | MF_GRAYED, ID_GRAYED, "Gra&yed Command");
    AppendMenuA(edit, MF_STRING, ID_GO_ON, "Go on");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), "&Edit");
    return bar;
}

HWND make_window(const char* title) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VxMenuTest";
    RegisterClassA(&wc);
    return CreateWindowExA(0, wc.lpszClassName, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400, 200, nullptr,
                           make_menu(), wc.hInstance, nullptr);
}

HWND make_window_with_buttons() {
    HWND window = make_window("Menu Test");
    HINSTANCE instance = GetModuleHandleA(nullptr);
    CreateWindowExA(0, "BUTTON", "&Open", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 80, 24, window,
                    reinterpret_cast<HMENU>(ID_OPEN_BUTTON), instance, nullptr);
    CreateWindowExA(0, "BUTTON", "Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 100, 10, 80, 24, window,
                    reinterpret_cast<HMENU>(ID_GO_BUTTON), instance, nullptr);
    return window;
}

// Lets the posted click or command arrive.
void pump_messages(DWORD ms) {
    DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(10);
    } while (GetTickCount() - start < ms);
}

// clkitem(window, item, kind, TRUE, occurrence) as a script calls it; -1 when
// the call failed.
int call_clkitem(HWND window, const char* item, uint64_t kind, uint64_t occurrence) {
    push_result(reinterpret_cast<uintptr_t>(window), TYPE_ULONG);
    push_result(reinterpret_cast<uintptr_t>(item), TYPE_STRING);
    push_result(kind, TYPE_LONG);
    push_result(1, TYPE_BOOLEAN);
    push_result(occurrence, TYPE_ULONG);
    if (!builtin_clkitem(5)) return -1;
    StackValue result;
    if (!pop_value(&result) || result.type != TYPE_BOOLEAN) return -1;
    return static_cast<int>(result.value);
}

struct MenuCase {
    const char* why;
    const char* item;
    uint64_t kind;
    uint64_t occurrence;
    int result;   // TRUE or FALSE
    int command;  // the identifier that arrives, 0 for none
};

const MenuCase CASES[] = {
    {"a command inside a submenu", "&Open", MENU_KIND, 1, 1, ID_OPEN},
    {"a submenu's own text is never compared", "&File", MENU_KIND, 1, 0, 0},
    {"a grayed submenu is not searched", "Hidden", MENU_KIND, 1, 0, 0},
    {"a grayed command is still chosen", "Gra&yed", MENU_KIND, 1, 1, ID_GRAYED},
    {"separators do not count: the third command", "", MENU_KIND, 3, 1, ID_GRAYED},
    {"a control's match is preferred to the menu's", "&Open", ANY_KIND, 1, 1, ID_OPEN_BUTTON},
    {"the count goes on from the controls into the menu", "Go", ANY_KIND, 2, 1, ID_GO_ON},
    {"no such command", "Close", MENU_KIND, 1, 0, 0},
};

}  // namespace

int main() {
    inproc_shell_start();
    HWND window = make_window_with_buttons();
    ok(window != nullptr, "no test window");
    pump_messages(200);
    for (const MenuCase& c : CASES) {
        commands.clear();
        int result = call_clkitem(window, c.item, c.kind, c.occurrence);
        pump_messages(200);
        ok(result == c.result, "%s: clkitem(\"%s\") gave %d", c.why, c.item, result);
        std::vector<int> expected;
        if (c.command) expected.push_back(c.command);
        ok(commands == expected, "%s: %zu commands arrived, the first %d", c.why, commands.size(),
           commands.empty() ? 0 : commands[0]);
    }
    DestroyWindow(window);

    // Without any descendant the search of the controls ends at once; the
    // menu's command still counts as done.
    HWND bare = make_window("Menu Only");
    pump_messages(200);
    commands.clear();
    int result = call_clkitem(bare, "E&xit", MENU_KIND, 1);
    pump_messages(200);
    ok(result == 1, "a window without controls: clkitem gave %d", result);
    ok(commands.size() == 1 && commands[0] == ID_EXIT, "a window without controls: %zu commands arrived",
       commands.size());
    DestroyWindow(bare);

    ok(stack_top == 0, "the value stack holds %llu words", static_cast<unsigned long long>(stack_top));
    ok(inproc_logged_errors == 0, "%d errors logged", inproc_logged_errors);
    return wtest::finish();
}
