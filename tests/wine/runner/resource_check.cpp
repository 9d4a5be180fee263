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
// Packing to 2 keeps the struct at 14 bytes, the step between entries in the resource. Natural
// alignment would pad it to 16, and the second entry would then be read from offset 22 instead of
// 20.
struct IconDirEntry {  // one image of an icon group resource
    BYTE width, height, colours, reserved;
    WORD planes, bits;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// Copies the resource out of the module, so the string does not depend on the mapping. An absent
// resource and one that cannot be locked both give an empty string, which callers treat as not
// present.
std::string resource_bytes(HMODULE m, LPCSTR type, LPCSTR name) {
    HRSRC r = FindResourceA(m, name, type);
    if (!r) return std::string();
    HGLOBAL g = LoadResource(m, r);
    const char* p = static_cast<const char*>(LockResource(g));
    return p ? std::string(p, SizeofResource(m, r)) : std::string();
}

void check_icon(HMODULE m) {
    std::string group = resource_bytes(m, MAKEINTRESOURCEA(14), MAKEINTRESOURCEA(101));  // RT_GROUP_ICON
    wtest::Context ctx("icon group 101");
    // The image count lies at offset 4 of the 6-byte header, so a shorter group must end the check
    // before it is read.
    if (!ok(group.size() >= 6, "present with its header (%u bytes)", static_cast<unsigned>(group.size()))) return;
    WORD count = 0;
    memcpy(&count, group.data() + 4, 2);
    ok_eq(count, 2, "images");
    ok(group.size() >= 6 + count * sizeof(IconDirEntry), "its %u bytes hold the %u entries",
       static_cast<unsigned>(group.size()), count);
    bool big = false, small = false;
    // The size is tested again for each entry, so a count too large for the data cannot take
    // memcpy past the end: with 34 bytes and a count of 3, the loop stops after two entries, as
    // the third needs 48.
    for (WORD i = 0; i < count && group.size() >= 6 + (i + 1) * sizeof(IconDirEntry); ++i) {
        IconDirEntry e;
        memcpy(&e, group.data() + 6 + i * sizeof e, sizeof e);
        if (e.width == 32 && e.height == 32 && e.bits == 8) big = true;     // 256 colours
        if (e.width == 16 && e.height == 16 && e.bits >= 24) small = true;  // true colour
    }
    ok(big, "a 32 x 32 image with 256 colours");
    ok(small, "a 16 x 16 true-colour image");
    // The checks above read only the directory; this one makes Windows follow it to an image and
    // build an icon.
    HICON icon = static_cast<HICON>(LoadImageA(m, MAKEINTRESOURCEA(101), IMAGE_ICON, 16, 16, 0));
    ok(icon != nullptr, "the 16 x 16 form loads (error %lu)", GetLastError());
}

void check_menu(HMODULE m) {
    wtest::Context ctx("menu 105");
    HMENU menu = LoadMenuA(m, MAKEINTRESOURCEA(105));
    if (!ok(menu != nullptr, "present (error %lu)", GetLastError())) return;
    char text[64] = "";
    GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION);
    ok_str(text, "VXS", "popup title");
    HMENU popup = GetSubMenu(menu, 0);
    if (ok(popup != nullptr, "a popup at position 0")) ok_eq(GetMenuItemCount(popup), 1, "items of the popup");
    // Emptied so that the popup title read above cannot be mistaken for the item's text if the
    // lookup fails.
    text[0] = '\0';
    GetMenuStringA(popup, 40001, text, sizeof text, MF_BYCOMMAND);
    ok_str(text, "VXS \x8f\x49\x97\xb9", "item 40001 (VXS 終了 in code page 932)");
    // This destroys the popup too, as it is a submenu of this menu.
    DestroyMenu(menu);
}

// Searches the manifest as plain text without parsing XML, so quotes, spacing and letter case must
// match exactly.
void check_manifest(HMODULE m) {
    std::string manifest = resource_bytes(m, MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1));  // RT_MANIFEST
    wtest::Context ctx("manifest 1");
    ok(!manifest.empty(), "present");
    ok(manifest.find("level=\"requireAdministrator\"") != std::string::npos, "administrator rights requested");
    ok(manifest.find("uiAccess=\"false\"") != std::string::npos, "uiAccess false");
    const char* systems[] = {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                             "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"};
    for (const char* id : systems) ok(manifest.find(id) != std::string::npos, "supportedOS %s", id);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::string path = argv[1];
    // For example, /tmp/vxs.exe becomes Z:\tmp\vxs.exe; other paths are passed on unchanged.
    if (!path.empty() && path[0] == '/') {
        for (char& c : path)
            if (c == '/') c = '\\';
        path = "Z:" + path;
    }
    // Mapped as data, the program's resources can be read without running its code or loading its
    // imports.
    HMODULE m = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ok(m != nullptr, "%s loads as data (error %lu)", path.c_str(), GetLastError());
    // A null module would make the resource lookups search this test program itself.
    if (m) {
        check_icon(m);
        check_menu(m);
        check_manifest(m);
    }
    return wtest::finish();
}
