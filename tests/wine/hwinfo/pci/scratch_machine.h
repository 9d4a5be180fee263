// Small machine descriptions made on the spot in the temporary folder, for
// the cases the real machines do not show (a broken BAR, a packet device,
// an SMBIOS table with memory modules). Same layout as the generated ones.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace scratch {

using Bytes = std::vector<uint8_t>;

inline Bytes read_file(const std::string& path) {
    Bytes data;
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) return data;
    DWORD size = GetFileSize(f, nullptr), got = 0;
    data.resize(size);
    if (!ReadFile(f, data.data(), size, &got, nullptr) || got != size) data.clear();
    CloseHandle(f);
    return data;
}

inline void put16(Bytes& b, size_t at, uint16_t v) {
    std::memcpy(&b[at], &v, 2);
}
inline void put32(Bytes& b, size_t at, uint32_t v) {
    std::memcpy(&b[at], &v, 4);
}

// A folder under %TEMP% that starts empty.
class Machine {
  public:
    explicit Machine(const char* name) {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        folder_ = std::string(temp) + "vxhw-" + name;
        clear(folder_);
        CreateDirectoryA(folder_.c_str(), nullptr);
    }
    const char* path() const { return folder_.c_str(); }

    // rel with backslashes, e.g. "pci\\00-1F-2.cfg"; folders are made.
    bool put(const std::string& rel, const Bytes& data) const {
        std::string full = folder_ + "\\" + rel;
        for (size_t at = full.find('\\', folder_.size() + 1); at != std::string::npos; at = full.find('\\', at + 1))
            CreateDirectoryA(full.substr(0, at).c_str(), nullptr);
        HANDLE f = CreateFileA(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) return false;
        DWORD put = 0;
        BOOL ok = WriteFile(f, data.data(), static_cast<DWORD>(data.size()), &put, nullptr);
        CloseHandle(f);
        return ok && put == data.size();
    }

    // A function's 256 configuration bytes with the fields the library reads.
    bool put_function(unsigned bus, unsigned device, unsigned function, uint16_t vendor, uint16_t device_id,
                      uint32_t class_code, const uint32_t bars[6], uint16_t command, uint8_t config_41 = 0,
                      uint8_t config_43 = 0) const {
        Bytes c(256, 0);
        put16(c, 0x00, vendor);
        put16(c, 0x02, device_id);
        put16(c, 0x04, command);
        c[0x09] = class_code & 0xFF;
        c[0x0A] = (class_code >> 8) & 0xFF;
        c[0x0B] = (class_code >> 16) & 0xFF;
        for (int i = 0; i < 6; ++i) put32(c, 0x10 + 4 * i, bars ? bars[i] : 0);
        c[0x41] = config_41;
        c[0x43] = config_43;
        char rel[32];
        std::snprintf(rel, sizeof rel, "pci\\%02X-%02X-%X.cfg", bus, device, function);
        return put(rel, c);
    }

  private:
    static void clear(const std::string& dir) {
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
        if (h == INVALID_HANDLE_VALUE) return;
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            std::string full = dir + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                clear(full);
                RemoveDirectoryA(full.c_str());
            } else {
                DeleteFileA(full.c_str());
            }
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
    std::string folder_;
};

// The BIOS area (mem/000F0000.bin) holding a "_DMI_" entry point at
// 0xF0000 and the given structure table right after it.
inline Bytes bios_area_with(const Bytes& table, uint16_t count, uint8_t revision = 0x27) {
    const uint32_t TABLE_AT = 0xF0100;
    Bytes area(0x10000, 0);
    std::memcpy(&area[0], "_DMI_", 5);
    put16(area, 6, static_cast<uint16_t>(table.size()));
    put32(area, 8, TABLE_AT);
    put16(area, 12, count);
    area[14] = revision;
    uint8_t sum = 0;
    for (int i = 0; i < 15; ++i) sum = static_cast<uint8_t>(sum + area[i]);
    area[5] = static_cast<uint8_t>(0x100 - sum);
    std::memcpy(&area[TABLE_AT - 0xF0000], table.data(), table.size());
    return area;
}

// Appends one structure: its formatted area and its strings.
inline void add_structure(Bytes& table, const Bytes& formatted, const std::vector<std::string>& strings) {
    table.insert(table.end(), formatted.begin(), formatted.end());
    for (const std::string& s : strings) {
        table.insert(table.end(), s.begin(), s.end());
        table.push_back(0);
    }
    if (strings.empty()) table.push_back(0);
    table.push_back(0);
}

}  // namespace scratch
