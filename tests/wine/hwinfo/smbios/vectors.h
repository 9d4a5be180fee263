// The real tables of the vectors for the SMBIOS test clients: the folder
// named by the environment variable VX_VECTORS (a host path, taken as Z:).
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A host folder from the environment, plus a relative name, as a Windows path.
inline std::string host_path(const char* variable, const char* name) {
    const char* root = std::getenv(variable);
    std::string path = std::string(root && root[0] == '/' ? "Z:" : "") + (root ? root : "") + "/" + name;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

inline Bytes read_file(const std::string& path) {
    Bytes data;
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) return data;
    data.resize(GetFileSize(f, nullptr));
    DWORD got = 0;
    ReadFile(f, data.data(), static_cast<DWORD>(data.size()), &got, nullptr);
    CloseHandle(f);
    data.resize(got);
    return data;
}

inline Bytes read_vector(const char* name) {
    return read_file(host_path("VX_VECTORS", "smbios") + "\\" + name);
}

// The laptop table: dmidecode.bin without its 32-byte entry point.
inline Bytes laptop_table() {
    Bytes dump = read_vector("dmidecode.bin");
    return dump.size() > 0x20 ? Bytes(dump.begin() + 0x20, dump.end()) : Bytes();
}
