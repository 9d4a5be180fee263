// devstat-query IDENTIFIER: asks devstat.dll beside this program about one
// hardware identifier (or "REG:" registry path), the way a calling program
// does, and prints the answer with the status word decoded.
// Exit status: 0 found, 1 not found, 2 wrong command line, 3 library missing.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "devstat.h"

namespace {

enum ExitCode { EXIT_FOUND = 0, EXIT_NOT_FOUND = 1, EXIT_USAGE = 2, EXIT_NO_LIBRARY = 3 };

constexpr char LIBRARY_NAME[] = "devstat.dll";
constexpr char EXPORT_NAME[] = "GetDeviceStatus";
constexpr char USAGE[] =
    "usage: devstat-query IDENTIFIER\n"
    "  IDENTIFIER  a hardware identifier or its beginning (PCI\\VEN_8086&DEV_1E31),\n"
    "              or REG:ROOT\\KEY\\PATH to test whether a registry key exists\n";

struct StatusBit {
    unsigned long bit;
    const char* name;
};

constexpr StatusBit STATUS_BITS[] = {
    {DEVSTAT_DISABLED, "disabled"},
    {DEVSTAT_PROBLEM, "problem"},
    {DEVSTAT_STARTED, "started"},
    {DEVSTAT_NOT_STARTED, "not started"},
};

// devstat.dll from this program's own folder, never from the current
// directory or the search path.
HMODULE load_library() {
    char path[MAX_PATH + sizeof LIBRARY_NAME];
    DWORD len = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (len == 0 || len >= MAX_PATH) return nullptr;
    char* name = path + len;
    while (name > path && name[-1] != '\\' && name[-1] != '/') --name;
    std::memcpy(name, LIBRARY_NAME, sizeof LIBRARY_NAME);
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void print_status(unsigned long status) {
    std::printf("status: 0x%08lX", status);
    const char* separator = " ";
    for (const StatusBit& bit : STATUS_BITS) {
        if (!(status & bit.bit)) continue;
        std::printf("%s%s", separator, bit.name);
        separator = ", ";
    }
    if (status == DEVSTAT_PROBLEM) std::printf(" (status could not be read)");
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs(USAGE, stderr);
        return EXIT_USAGE;
    }
    const char* identifier = argv[1];
    HMODULE library = load_library();
    if (!library) {
        std::fprintf(stderr, "devstat-query: cannot load %s (error %lu)\n", LIBRARY_NAME, GetLastError());
        return EXIT_NO_LIBRARY;
    }
    auto get_device_status = reinterpret_cast<GetDeviceStatusFn>(GetProcAddress(library, EXPORT_NAME));
    if (!get_device_status) {
        std::fprintf(stderr, "devstat-query: %s has no %s\n", LIBRARY_NAME, EXPORT_NAME);
        FreeLibrary(library);
        return EXIT_NO_LIBRARY;
    }
    unsigned long status = 0;
    int found = get_device_status(identifier, &status);
    bool registry = _strnicmp(identifier, DEVSTAT_REGISTRY_MARK, sizeof DEVSTAT_REGISTRY_MARK - 1) == 0;
    std::printf("identifier: %s\n", identifier);
    std::printf("result: %d (%s)\n", found,
                registry ? (found ? "key exists" : "key not found") : (found ? "device found" : "no such device"));
    if (!registry) print_status(status);
    FreeLibrary(library);
    return found ? EXIT_FOUND : EXIT_NOT_FOUND;
}
