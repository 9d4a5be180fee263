// The real vxhwapi.dll for Windows-side test clients: loaded from the
// client's own folder, its exports looked up by name, and its shared
// section VXHW_DAT found in the loaded image.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

#define VXHW_DRIVER_PROTOCOL_ONLY
#include "driver.h"
#include "wtest.h"
#undef VXHW_DRIVER_PROTOCOL_ONLY

// Loads vxhwapi.dll from the folder of this program.
inline HMODULE load_library() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    char* cut = std::strrchr(path, '\\');
    if (!cut || static_cast<size_t>(cut - path) + 14 >= MAX_PATH) return nullptr;
    std::strcpy(cut + 1, "vxhwapi.dll");
    return LoadLibraryA(path);
}

// The real DLL loaded and the client's exports bound by name, each step
// reported; false when either fails.
inline bool load_and_bind(bool (*bind)(HMODULE)) {
    HMODULE library = load_library();
    ok(library != nullptr, "vxhwapi.dll loads (error %lu)", GetLastError());
    return library && ok(bind(library), "every export by name");
}

// An export as a typed function pointer, e.g. export_of<int32_t (*)()>(m, "StartVxhwService").
template <typename Fn>
Fn export_of(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The loaded image's section of that name, and its size; null when absent.
inline void* image_section(HMODULE module, const char* name, DWORD* size) {
    auto base = reinterpret_cast<unsigned char*>(module);
    auto dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        char section_name[9] = {};
        std::memcpy(section_name, section->Name, 8);
        if (std::strcmp(section_name, name) == 0) {
            if (size) *size = section->Misc.VirtualSize;
            return base + section->VirtualAddress;
        }
    }
    return nullptr;
}

// The library's HwSharedState as every process that loads it sees it.
inline HwSharedState* shared_state(HMODULE module) {
    DWORD size = 0;
    void* section = image_section(module, VXHW_SHARED_SECTION, &size);
    if (!section || size < sizeof(HwSharedState)) return nullptr;
    return static_cast<HwSharedState*>(section);
}

// Names the machine description folder that the driver stand-in answers
// from (read when its service starts).
inline bool set_machine_dir(const char* folder) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\VxhwSim", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    LONG r = RegSetValueExA(key, "MachineDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder),
                            static_cast<DWORD>(std::strlen(folder) + 1));
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

// The process's handle count before and after `calls` calls (1,000 unless
// said) of `call(i)`: every export closes what it opened.
template <typename Call>
inline void handle_counts(Call call, DWORD* before, DWORD* after, int calls = 1000) {
    GetProcessHandleCount(GetCurrentProcess(), before);
    for (int i = 0; i < calls; ++i) call(i);
    GetProcessHandleCount(GetCurrentProcess(), after);
}

// A file in the temporary folder that exists but is no driver, for a
// registration whose start must fail; its path, "" when it cannot be made.
inline std::string no_driver_file() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string file = std::string(temp) + "vxhw-no-driver.sys";
    HANDLE f = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return "";
    DWORD written = 0;
    bool ok = WriteFile(f, "not a driver", 12, &written, nullptr) && written == 12;
    CloseHandle(f);
    return ok ? file : "";
}
