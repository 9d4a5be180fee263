// Where the Windows-side clients find the generated machine descriptions:
// the environment variable VX_MACHINES, a host path taken as drive Z:.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The Windows path of machine name, in a static buffer.
inline const char* machine_path(const char* name) {
    static char path[260];
    const char* root = std::getenv("VX_MACHINES");
    if (!root) root = "";
    int n = std::snprintf(path, sizeof path, "%s%s/%s", root[0] == '/' ? "Z:" : "", root, name);
    if (n <= 0 || n >= static_cast<int>(sizeof path)) path[0] = '\0';
    for (char* p = path; *p; ++p)
        if (*p == '/') *p = '\\';
    return path;
}

// The PCI functions that a machine describes, "BB-DD-F" in walk order
// (bus, device, function).
inline std::vector<std::string> machine_pci_functions(const char* machine) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((std::string(machine) + "\\pci\\*.cfg").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.push_back(std::string(found.cFileName, 7));
    while (FindNextFileA(h, &found));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

// The bytes of one file of a machine folder (empty when it cannot be read).
inline std::string machine_file(const char* folder, const char* rel) {
    std::string path = std::string(folder) + "\\" + rel;
    std::string data;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return data;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.append(chunk, n);
    std::fclose(f);
    return data;
}
