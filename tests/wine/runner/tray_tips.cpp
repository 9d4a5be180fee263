// Prints the tips of the icons in the notification area, one per line: the
// texts of the tools of every tooltip window that belongs to the process of
// the tray window (read through a buffer in that process).
//
//   tray_tips [TRAY-WINDOW-TITLE]      (default "Wine System Tray")
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <vector>

namespace {

struct Search {
    DWORD pid;
    std::vector<HWND> tooltips;
};

BOOL CALLBACK collect_tooltips(HWND hwnd, LPARAM lp) {
    Search* s = reinterpret_cast<Search*>(lp);
    char name[64] = "";
    GetClassNameA(hwnd, name, sizeof name);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == s->pid && lstrcmpiA(name, TOOLTIPS_CLASSA) == 0) s->tooltips.push_back(hwnd);
    return TRUE;
}

constexpr size_t TEXT_CHARS = 256;

void print_tools(HANDLE process, HWND tooltip) {
    // The tool record, then room for its text.
    size_t size = sizeof(TTTOOLINFOW) + TEXT_CHARS * sizeof(WCHAR);
    char* remote = static_cast<char*>(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE));
    if (!remote) return;
    LRESULT count = SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        TTTOOLINFOW info = {};
        info.cbSize = sizeof info;
        info.lpszText = reinterpret_cast<LPWSTR>(remote + sizeof info);
        WCHAR text[TEXT_CHARS] = L"";
        SIZE_T done = 0;
        WriteProcessMemory(process, remote, &info, sizeof info, &done);
        WriteProcessMemory(process, remote + sizeof info, text, sizeof text, &done);
        if (!SendMessageW(tooltip, TTM_ENUMTOOLSW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(remote))) continue;
        if (!ReadProcessMemory(process, remote + sizeof info, text, sizeof text, &done)) continue;
        text[TEXT_CHARS - 1] = L'\0';
        char line[TEXT_CHARS * 2] = "";
        WideCharToMultiByte(CP_ACP, 0, text, -1, line, sizeof line, nullptr, nullptr);
        printf("%s\n", line);
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
}

}  // namespace

int main(int argc, char** argv) {
    HWND tray = FindWindowA(nullptr, argc > 1 ? argv[1] : "Wine System Tray");
    if (!tray) return 1;
    Search s = {};
    GetWindowThreadProcessId(tray, &s.pid);
    EnumWindows(collect_tooltips, reinterpret_cast<LPARAM>(&s));
    HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, s.pid);
    if (!process) return 1;
    for (HWND t : s.tooltips) print_tools(process, t);
    CloseHandle(process);
    fflush(stdout);
    return 0;
}
