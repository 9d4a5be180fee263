// Where the Windows-side clients find the generated machine descriptions:
// the environment variable VX_MACHINES, a host path taken as drive Z:.
#pragma once

#include <cstdio>
#include <cstdlib>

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
