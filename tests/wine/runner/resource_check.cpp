// The resources of vxs.exe, read from the file as Windows reads them:
// icon group 101, tray menu 105 and the manifest.
//
//   resource_check PATH\vxs.exe   (a host path /... is taken as Z:\...)
#include <windows.h>

#include <cstring>
#include <string>

#include "../common/wtest.h"

namespace {

#pragma pack(push, 2)
struct IconDirEntry {  // one image of an icon group resource
    BYTE width, height, colours, reserved;
    WORD planes, bits;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

std::string resource_bytes(HMODULE m, LPCSTR type, LPCSTR name) {
    HRSRC r = FindResourceA(m, name, type);
    if (!r) return std::string();
    HGLOBAL g = LoadResource(m, r);
    const char* p = static_cast<const char*>(LockResource(g));
    return p ? std::string(p, SizeofResource(m, r)) : std::string();
}

void check_icon(HMODULE m) {
    std::string group = resource_bytes(m, MAKEINTRESOURCEA(14), MAKEINTRESOURCEA(101));  // RT_GROUP_ICON
    ok(group.size() >= 6, "icon group 101 is missing");
    if (group.size() < 6) return;
    WORD count = 0;
    memcpy(&count, group.data() + 4, 2);
    ok(count == 2 && group.size() >= 6 + count * sizeof(IconDirEntry), "icon group 101 has %u images", count);
    bool big = false, small = false;
    for (WORD i = 0; i < count && group.size() >= 6 + (i + 1) * sizeof(IconDirEntry); ++i) {
        IconDirEntry e;
        memcpy(&e, group.data() + 6 + i * sizeof e, sizeof e);
        if (e.width == 32 && e.height == 32 && e.bits == 8) big = true;    // 256 colours
        if (e.width == 16 && e.height == 16 && e.bits >= 24) small = true;  // true colour
    }
    ok(big, "no 32 x 32 image with 256 colours");
    ok(small, "no 16 x 16 true-colour image");
    HICON icon = static_cast<HICON>(LoadImageA(m, MAKEINTRESOURCEA(101), IMAGE_ICON, 16, 16, 0));
    ok(icon != nullptr, "the 16 x 16 form of icon 101 does not load");
}

void check_menu(HMODULE m) {
    HMENU menu = LoadMenuA(m, MAKEINTRESOURCEA(105));
    ok(menu != nullptr, "menu 105 is missing");
    if (!menu) return;
    char text[64] = "";
    GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION);
    ok(strcmp(text, "VXS") == 0, "popup title is \"%s\"", text);
    HMENU popup = GetSubMenu(menu, 0);
    ok(popup && GetMenuItemCount(popup) == 1, "the popup should hold one item");
    text[0] = '\0';
    GetMenuStringA(popup, 40001, text, sizeof text, MF_BYCOMMAND);
    ok(strcmp(text, "VXS \x8f\x49\x97\xb9") == 0, "item 40001 is \"%s\" (VXS 終了 in code page 932 expected)", text);
    DestroyMenu(menu);
}

void check_manifest(HMODULE m) {
    std::string manifest = resource_bytes(m, MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1));  // RT_MANIFEST
    ok(!manifest.empty(), "manifest 1 is missing");
    ok(manifest.find("level=\"requireAdministrator\"") != std::string::npos, "administrator rights not requested");
    ok(manifest.find("uiAccess=\"false\"") != std::string::npos, "uiAccess is not false");
    const char* systems[] = {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                             "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"};
    for (const char* id : systems) ok(manifest.find(id) != std::string::npos, "supportedOS %s missing", id);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::string path = argv[1];
    if (!path.empty() && path[0] == '/') {
        for (char& c : path)
            if (c == '/') c = '\\';
        path = "Z:" + path;
    }
    HMODULE m = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ok(m != nullptr, "cannot load %s as data (error %lu)", path.c_str(), GetLastError());
    if (m) {
        check_icon(m);
        check_menu(m);
        check_manifest(m);
    }
    return wtest::finish();
}
