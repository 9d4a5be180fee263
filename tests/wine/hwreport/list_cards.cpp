// Lists a network card in the registry for the report's tests, the way the
// system does: Wine's network-card key is volatile, and so must its
// subkeys be, which reg.exe cannot make.
//   list_cards add KEY DESCRIPTION SERVICE | list_cards delete KEY
#include <windows.h>

#include <cstring>

namespace {

const char CARDS_KEY[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards";

bool set_text(HKEY key, const char* name, const char* text) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(std::strlen(text) + 1)) == ERROR_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    HKEY parent;
    if (argc < 3 || RegCreateKeyExA(HKEY_LOCAL_MACHINE, CARDS_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &parent,
                                    nullptr) != ERROR_SUCCESS)
        return 2;
    if (std::strcmp(argv[1], "delete") == 0) return RegDeleteKeyA(parent, argv[2]) == ERROR_SUCCESS ? 0 : 1;
    if (std::strcmp(argv[1], "add") != 0 || argc != 5) return 2;
    HKEY key;
    if (RegCreateKeyExA(parent, argv[2], 0, nullptr, REG_OPTION_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return 1;
    bool ok = set_text(key, "Description", argv[3]) && set_text(key, "ServiceName", argv[4]);
    RegCloseKey(key);
    return ok ? 0 : 1;
}
