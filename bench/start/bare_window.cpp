// The smallest GUI program of the start comparison: it registers a window
// class, makes one window, destroys it and ends, as every GUI program at
// least does. bench/run times vxs.exe's start against it.
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = instance;
    wc.lpszClassName = "BareWindow";
    if (!RegisterClassA(&wc)) return 1;
    HWND w = CreateWindowExA(0, wc.lpszClassName, "bare", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (!w) return 1;
    DestroyWindow(w);
    return 0;
}
