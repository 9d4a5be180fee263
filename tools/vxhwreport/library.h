// vxhwapi.dll from this program's folder and the exports the report uses,
// looked up by name: a missing export leaves its sections out.
#pragma once

#include <windows.h>

#include "vxhwapi.h"

namespace hwreport {

struct Library {
    HMODULE module = nullptr;
    int32_t (*start_service)(void) = nullptr;
    int32_t (*stop_service)(void) = nullptr;
    int32_t (*get_dmi_information)(DmiEntryPoint*) = nullptr;
    int32_t (*get_smbios_structure)(const DmiEntryPoint*, void*) = nullptr;
    int32_t (*get_structure_index)(const void*, uint16_t, uint16_t*, uint8_t, int32_t) = nullptr;
    int32_t (*get_dmi_type)(uint16_t, void*, uint32_t, const DmiEntryPoint*, int32_t) = nullptr;
    int32_t (*get_pci_info)(PciInfo*, int32_t) = nullptr;
    int32_t (*get_memory_info)(MemoryInfo*) = nullptr;
    int32_t (*get_cpu_type)(CpuInfo*) = nullptr;
    int32_t (*get_drive_info)(DriveInfo*, int32_t) = nullptr;
    int32_t (*get_network_card_info)(NetworkCardInfo*, int32_t) = nullptr;
    int32_t (*get_usb_device_info)(UsbDeviceInfo*, int32_t) = nullptr;
};

// Loads the library beside this program (never one from the search path)
// and looks up its exports; false, with the path in path_out, when it does
// not load.
bool load_library(Library* lib, char* path_out, size_t path_size);

// The library has an export of that name.
bool has_export(const Library& lib, const char* name);

}  // namespace hwreport
