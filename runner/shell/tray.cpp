/*
 * Manages the runner's tray icon and its menu, and finds the icon's button on screen by
 * questioning the taskbar's toolbar. The toolbar belongs to another process and writes its answers
 * to an address it is given, so the search first opens an exchange buffer that process can reach,
 * sends messages pointing into it, then copies the answers back. The button is recognised by its
 * text, which has to equal the tip set when the icon was added.
 */
#include "tray.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstring>

#include "shell.h"
#include "shell_text.h"

namespace {

NOTIFYICONDATAA tray_description(HWND window) {
    static_assert(sizeof(NOTIFYICONDATAA) >= TRAY_DESCRIPTION_SIZE, "NOTIFYICONDATAA holds the 528-byte form");
    NOTIFYICONDATAA nid = {};
    nid.cbSize = TRAY_DESCRIPTION_SIZE;
    nid.hWnd = window;
    nid.uID = TRAY_ICON_ID;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = TRAY_CALLBACK_MESSAGE;
    nid.hIcon = static_cast<HICON>(
        LoadImageA(app_instance, MAKEINTRESOURCEA(ICON_RESOURCE), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    // The structure starts zeroed and the copy stops one byte short, so the tip stays terminated
    // even if cut.
    strncpy(nid.szTip, text_tray_tip, sizeof nid.szTip - 1);
    return nid;
}

// The first descendant of `parent` (or the first top-level window when it is
// null) whose class is `class_name`, compared without regard to case.
struct ClassSearch {
    const char* class_name;
    HWND found;
};

// Returning FALSE ends the enumeration, so the first match wins; if the class name can't be read,
// name stays empty and the window is passed over.
BOOL CALLBACK match_class(HWND hwnd, LPARAM lp) {
    ClassSearch* search = reinterpret_cast<ClassSearch*>(lp);
    char name[256] = "";
    GetClassNameA(hwnd, name, sizeof name);
    if (lstrcmpiA(name, search->class_name) != 0) return TRUE;
    search->found = hwnd;
    return FALSE;
}

HWND find_by_class(HWND parent, const char* class_name) {
    ClassSearch search = {class_name, nullptr};
    if (parent)
        EnumChildWindows(parent, match_class, reinterpret_cast<LPARAM>(&search));
    else
        EnumWindows(match_class, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The 304-byte exchange buffer that the toolbar's process writes into.
constexpr size_t BUTTON_OFFSET = 0;  // TBBUTTON
constexpr size_t TEXT_OFFSET = 32;   // button text, 256 bytes
constexpr size_t RECT_OFFSET = 288;  // RECT
constexpr size_t EXCHANGE_SIZE = 304;
// 288 - 32 = 256 bytes, terminator included.
constexpr size_t TEXT_SIZE = RECT_OFFSET - TEXT_OFFSET;
static_assert(sizeof(TBBUTTON) <= TEXT_OFFSET - BUTTON_OFFSET, "TBBUTTON fits its slot");
static_assert(sizeof(RECT) == EXCHANGE_SIZE - RECT_OFFSET, "RECT fits its slot");

// After a successful open exactly one of process and mapping is set, and a null process is what
// tells read_exchange and close_exchange to use the mapping form.
struct ExchangeBuffer {
    HANDLE process;  // the toolbar's process (remote form)
    HANDLE mapping;  // the paging-file mapping (Windows 95 form)
    char* base;      // address the toolbar writes to
};

// On failure nothing stays open, so close_exchange is called only after a true result.
bool open_exchange(HWND toolbar, ExchangeBuffer* x) {
    *x = {};
    if (optional_functions.VirtualAllocEx && optional_functions.VirtualFreeEx) {
        DWORD pid = 0;
        GetWindowThreadProcessId(toolbar, &pid);
        x->process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
        if (!x->process) return false;
        x->base = static_cast<char*>(
            optional_functions.VirtualAllocEx(x->process, nullptr, EXCHANGE_SIZE, MEM_COMMIT, PAGE_READWRITE));
        if (!x->base) {
            CloseHandle(x->process);
            return false;
        }
        return true;
    }
    // On the Windows 95 family a mapped view is visible at the same address in every process, so
    // this process's own pointer also works for the toolbar.
    x->mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, EXCHANGE_SIZE, nullptr);
    if (!x->mapping) return false;
    x->base = static_cast<char*>(MapViewOfFile(x->mapping, FILE_MAP_WRITE, 0, 0, EXCHANGE_SIZE));
    if (!x->base) {
        CloseHandle(x->mapping);
        return false;
    }
    return true;
}

// Copies `size` bytes at `offset` of the buffer to `out`.
bool read_exchange(const ExchangeBuffer& x, size_t offset, void* out, size_t size) {
    if (!x.process) {
        memcpy(out, x.base + offset, size);
        return true;
    }
    SIZE_T got = 0;
    return ReadProcessMemory(x.process, x.base + offset, out, size, &got) && got == size;
}

void close_exchange(const ExchangeBuffer& x) {
    if (x.process) {
        // MEM_RELEASE requires a size of 0 and frees the whole allocation, which must happen while
        // the process handle is still open.
        optional_functions.VirtualFreeEx(x.process, x.base, 0, MEM_RELEASE);
        CloseHandle(x.process);
    } else {
        UnmapViewOfFile(x.base);
        CloseHandle(x.mapping);
    }
}

LPARAM at(const ExchangeBuffer& x, size_t offset) {
    return reinterpret_cast<LPARAM>(x.base + offset);
}

}  // namespace

void add_tray_icon(HWND window) {
    NOTIFYICONDATAA nid = tray_description(window);
    for (;;) {
        Shell_NotifyIconA(NIM_ADD, &nid);
        // The modify call decides, not the add: an add can report failure after a timeout although
        // the icon exists, and modifying succeeds only if it does.
        if (Shell_NotifyIconA(NIM_MODIFY, &nid)) break;
        Sleep(1000);
    }
}

void remove_tray_icon(HWND window) {
    NOTIFYICONDATAA nid = {};
    nid.cbSize = TRAY_DESCRIPTION_SIZE;
    nid.hWnd = window;
    nid.uID = TRAY_ICON_ID;
    Shell_NotifyIconA(NIM_DELETE, &nid);
}

void show_tray_menu(HWND window) {
    POINT cursor = {};
    GetCursorPos(&cursor);
    HMENU menu = LoadMenuA(app_instance, MAKEINTRESOURCEA(TRAY_MENU_RESOURCE));
    if (!menu) return;
    // Without the foreground the menu would not close when the user clicks
    // elsewhere.
    SetForegroundWindow(window);
    TrackPopupMenu(GetSubMenu(menu, 0), TPM_BOTTOMALIGN | TPM_LEFTALIGN, cursor.x, cursor.y, 0, window, nullptr);
    // The empty message makes the window's thread switch tasks, without which the next menu could
    // vanish as soon as it opens.
    PostMessageA(window, WM_NULL, 0, 0);
    DestroyMenu(menu);
}

TrayWindows find_tray_windows() {
    TrayWindows tray = {};
    tray.taskbar = find_by_class(nullptr, name_taskbar_class);
    // The checks matter because find_by_class takes a null parent as a request to search the
    // top-level windows.
    if (tray.taskbar) tray.notify_area = find_by_class(tray.taskbar, name_notify_class);
    if (tray.notify_area) tray.toolbar = find_by_class(tray.notify_area, name_toolbar_class);
    return tray;
}

bool find_tray_button_rect(const TrayWindows& tray, RECT* rect) {
    *rect = {};
    if (!tray.toolbar) return false;
    RECT toolbar_rect = {};
    GetWindowRect(tray.toolbar, &toolbar_rect);
    ExchangeBuffer x;
    if (!open_exchange(tray.toolbar, &x)) return false;

    bool found = false;
    LRESULT count = SendMessageA(tray.toolbar, TB_BUTTONCOUNT, 0, 0);
    for (LRESULT i = 0; i < count && !found; ++i) {
        TBBUTTON button = {};
        char text[TEXT_SIZE] = "";
        RECT item = {};
        // Buttons and rectangles are asked for by index, texts by command identifier, so the
        // button has to be read first.
        SendMessageA(tray.toolbar, TB_GETBUTTON, static_cast<WPARAM>(i), at(x, BUTTON_OFFSET));
        if (!read_exchange(x, BUTTON_OFFSET, &button, sizeof button)) break;
        // The length first: a longer text would run past its slot.
        LRESULT n = SendMessageA(tray.toolbar, TB_GETBUTTONTEXTA, static_cast<WPARAM>(button.idCommand), 0);
        // A failed or overlong text skips just this button, while a failed read ends the search;
        // 255 characters still fit with their terminator.
        if (n < 0 || static_cast<size_t>(n) >= TEXT_SIZE) continue;
        SendMessageA(tray.toolbar, TB_GETBUTTONTEXTA, static_cast<WPARAM>(button.idCommand), at(x, TEXT_OFFSET));
        SendMessageA(tray.toolbar, TB_GETITEMRECT, static_cast<WPARAM>(i), at(x, RECT_OFFSET));
        if (!read_exchange(x, TEXT_OFFSET, text, sizeof text) || !read_exchange(x, RECT_OFFSET, &item, sizeof item))
            break;
        text[TEXT_SIZE - 1] = '\0';
        if (strcmp(text, text_tray_tip) != 0) continue;
        // The item's rectangle is relative to the toolbar: with the toolbar at left 1000, an item
        // at 24 becomes 1024 on screen.
        OffsetRect(&item, toolbar_rect.left, toolbar_rect.top);
        *rect = item;
        found = true;
    }
    close_exchange(x);
    return found;
}
