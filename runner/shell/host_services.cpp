// The values of the named constants that the interpreter takes from Windows
// when it evaluates them.
#include <windows.h>

#include "../exec/host.h"

uint64_t host_desktop_window() {
    return reinterpret_cast<uintptr_t>(GetDesktopWindow());
}

namespace {
// A folder that does not fit (or cannot be had) becomes the empty text.
void keep_if_fits(char buf[256], UINT n) {
    if (n == 0 || n >= 256) buf[0] = '\0';
}
}  // namespace

void host_windows_dir(char buf[256]) {
    keep_if_fits(buf, GetWindowsDirectoryA(buf, 256));
}
void host_system_dir(char buf[256]) {
    keep_if_fits(buf, GetSystemDirectoryA(buf, 256));
}
void host_current_dir(char buf[256]) {
    keep_if_fits(buf, GetCurrentDirectoryA(256, buf));
}
