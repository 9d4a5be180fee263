// The driver stand-in's request log: with the REG_SZ value RequestLog of
// HKLM\SOFTWARE\VxhwSim naming a file when the service starts, the stand-in
// appends one line per request, "CODE IN OUT BYTES" (code in 8 hexadecimal
// digits, lengths in decimal, the first 64 input bytes in hexadecimal or
// "-").
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Names the log file (null: no log) for the next start of the service.
inline bool set_request_log(const char* path) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\VxhwSim", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    LONG r = path ? RegSetValueExA(key, "RequestLog", 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                                   static_cast<DWORD>(std::strlen(path) + 1))
                  : RegDeleteValueA(key, "RequestLog");
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

// The lines logged in path since the last call; the log starts empty again.
inline std::vector<std::string> take_requests(const char* path) {
    std::vector<std::string> lines;
    HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        std::string text(GetFileSize(f, nullptr), '\0');
        DWORD got = 0;
        ReadFile(f, &text[0], static_cast<DWORD>(text.size()), &got, nullptr);
        CloseHandle(f);
        text.resize(got);
        size_t at = 0, end;
        while ((end = text.find("\r\n", at)) != std::string::npos) {
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
    }
    DeleteFileA(path);
    return lines;
}

// The requests with this code among the lines logged since the last take:
// the part of each line after its code, "IN OUT BYTES".
inline std::vector<std::string> take_requests_of(const char* path, DWORD code) {
    char head[16];
    std::snprintf(head, sizeof head, "%08lX ", static_cast<unsigned long>(code));
    std::vector<std::string> found;
    for (const std::string& line : take_requests(path))
        if (line.compare(0, std::strlen(head), head) == 0) found.push_back(line.substr(std::strlen(head)));
    return found;
}

inline std::string hex_bytes(const void* p, size_t n) {
    std::string s;
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02X", static_cast<const unsigned char*>(p)[i]);
        s += two;
    }
    return s;
}

// The line the stand-in logs for one request.
inline std::string request_line(DWORD code, const void* in, DWORD in_len, DWORD out_len) {
    char head[40];
    std::snprintf(head, sizeof head, "%08lX %lu %lu ", static_cast<unsigned long>(code),
                  static_cast<unsigned long>(in_len), static_cast<unsigned long>(out_len));
    return head + (in_len ? hex_bytes(in, in_len) : std::string("-"));
}
