/*
 * Finds the library in the folder of the running program, loads it and fills the function pointers
 * of Library. load_library has to succeed before the pointers are of use, and even then a single
 * one may be null.
 */
#include "library.h"

#include <cstdio>
#include <cstring>

namespace hwreport {

namespace {

const char LIBRARY_FILE[] = "vxhwapi.dll";

// Fn comes from the field, so the field's declaration alone fixes the signature used for the call.
// A missing export stores null.
template <typename Fn>
void bind(HMODULE module, const char* name, Fn* fn) {
    *fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

bool load_library(Library* lib, char* path_out, size_t path_size) {
    char path[MAX_PATH + sizeof LIBRARY_FILE];
    DWORD len = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means that the path was cut off.
    if (len == 0 || len >= MAX_PATH) {
        std::snprintf(path_out, path_size, "%s", LIBRARY_FILE);
        return false;
    }
    // For C:\tools\vxhwreport.exe, name stops right after the last backslash, and the copy below,
    // with its terminating zero, makes C:\tools\vxhwapi.dll.
    char* name = path + len;
    while (name > path && name[-1] != '\\' && name[-1] != '/') --name;
    std::memcpy(name, LIBRARY_FILE, sizeof LIBRARY_FILE);
    std::snprintf(path_out, path_size, "%s", path);
    // path_out is filled before this call, so GetLastError still tells the caller why loading
    // failed.
    HMODULE m = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!m) return false;
    lib->module = m;
    bind(m, "StartVxhwService", &lib->start_service);
    bind(m, "StopVxhwService", &lib->stop_service);
    bind(m, "GetDmiInformation", &lib->get_dmi_information);
    bind(m, "GetSmbiosStructure", &lib->get_smbios_structure);
    bind(m, "GetStructureIndex", &lib->get_structure_index);
    bind(m, "GetDmiType", &lib->get_dmi_type);
    bind(m, "GetPciInfo", &lib->get_pci_info);
    bind(m, "GetMemoryInfo", &lib->get_memory_info);
    bind(m, "GetCpuType", &lib->get_cpu_type);
    bind(m, "GetDriveInfo", &lib->get_drive_info);
    bind(m, "GetNetworkCardInfo", &lib->get_network_card_info);
    bind(m, "GetUsbDeviceInfo", &lib->get_usb_device_info);
    return true;
}

bool has_export(const Library& lib, const char* name) {
    return lib.module && GetProcAddress(lib.module, name) != nullptr;
}

}  // namespace hwreport
