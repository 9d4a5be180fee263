// Prints the system's text for an error code as the launcher fetches it, in
// the ANSI code page as hexadecimal bytes (the probe's form), so a test can
// compare a message box with it.
//   launcher-syserr CODE
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    DWORD code = static_cast<DWORD>(strtoul(argv[1], nullptr, 0));
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (!n || !text) return 1;
    char bytes[4096];
    int len = WideCharToMultiByte(CP_ACP, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
    LocalFree(text);
    for (int i = 0; i + 1 < len; ++i) printf("%02x", static_cast<unsigned char>(bytes[i]));
    printf("\n");
    return 0;
}
