// The second program of the start comparison: what a program with a hidden
// window and a notification-area icon does at least, and bare_window does
// not: its window shown and brought to the foreground, an icon added and
// removed. vxs.exe's start against it is the runner's own part; this
// program's against bare_window is what those steps cost under Wine.
#include <windows.h>
#include <shellapi.h>

namespace {

const char CLASS_NAME[] = "TrayWindow";
constexpr UINT ICON_ID = 1;
constexpr UINT CALLBACK_MESSAGE = WM_APP + 1;

NOTIFYICONDATAA icon_description(HWND window) {
    NOTIFYICONDATAA nid = {};
    nid.cbSize = sizeof nid;
    nid.hWnd = window;
    nid.uID = ICON_ID;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = CALLBACK_MESSAGE;
    nid.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    lstrcpynA(nid.szTip, "tray", sizeof nid.szTip);
    return nid;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show_command) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = instance;
    wc.lpszClassName = CLASS_NAME;
    if (!RegisterClassA(&wc)) return 1;
    HWND w = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, CLASS_NAME, "tray", WS_POPUP, 0, 0, 0, 0, nullptr,
                             nullptr, instance, nullptr);
    if (!w) return 1;
    NOTIFYICONDATAA nid = icon_description(w);
    BOOL added = Shell_NotifyIconA(NIM_ADD, &nid);
    ShowWindow(w, show_command);
    UpdateWindow(w);
    SetForegroundWindow(w);
    if (added) Shell_NotifyIconA(NIM_DELETE, &nid);
    DestroyWindow(w);
    return added ? 0 : 1;
}
