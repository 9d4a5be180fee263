// The real DLL without the driver service: its shared section, the
// process-attach reading of Wine's own firmware tables, the walk position
// shared with a second process, and the driver exports failing cleanly.
//
//   vxhw_frame_dll.exe          the checks
//   vxhw_frame_dll.exe child    continues the parent's walk; exit status =
//                               the reported offset, or 0xFFFF when none
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "library.h"
#include "vxhwapi.h"
#include "wtest.h"

namespace {
HMODULE library;

// Three structures: type 1 at 0 (no strings), type 2 at 6 (one string),
// type 127 at 13 (end of table).
const unsigned char TABLE[] = {
    1, 4, 0x00, 0x00, 0, 0, 2, 4, 0x01, 0x00, 'A', 0, 0, 127, 4, 0x02, 0x00, 0, 0,
};
const uint8_t REVISION = 0x30;

int run_child(const char* self) {
    auto step = export_of<decltype(&GetStructureIndex)>(library, "GetStructureIndex");
    uint16_t offset = 0xFFFF;
    if (!step || !step(TABLE, sizeof TABLE, &offset, REVISION, 0)) return 0xFFFF;
    return offset;
}

// Starts this program as the child and returns its exit status.
DWORD child_status() {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    char command[MAX_PATH + 16];
    std::snprintf(command, sizeof command, "\"%s\" child", self);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 0xFFFFFFFF;
    WaitForSingleObject(pi.hProcess, 30000);
    DWORD status = 0xFFFFFFFF;
    GetExitCodeProcess(pi.hProcess, &status);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return status;
}

// First load: everything zero except the "nothing reported yet" marks.
void test_shared_section(HwSharedState* shared) {
    ok(shared != nullptr, "section VXHW_DAT of at least %u bytes", static_cast<unsigned>(sizeof(HwSharedState)));
    if (!shared) return;
    ok_eq(shared->last_port, 0xFFFF, "last reported port");
    ok_eq(shared->last_path, 0xFFFF, "last reported path");
    ok_eq(shared->last_target, 0xFFFF, "last reported target");
    ok_eq(shared->walk_position, 0, "walk position");
    ok_eq(shared->scsi_port, 0, "SCSI port cursor");
    ok_eq(shared->drive_letter, 0, "drive letter cursor");
    ok_eq(shared->raid_matching, 0, "RAID matching cursor");
}

// Wine's kernel32 has GetSystemFirmwareTable but no ACPI provider.
void test_attach_on_wine(HwSharedState* shared) {
    void* own = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetSystemFirmwareTable"));
    ok(own != nullptr, "Wine offers GetSystemFirmwareTable");
    ok_eq(shared->firmware_table_entry, own, "firmware_table_entry, against kernel32's");
    ok_eq(GetSystemFirmwareTable('ACPI', 'GFCM', nullptr, 0), 0u, "size of Wine's MCFG table");
    ok_eq(shared->pcie_config_base[0], 0, "pcie_config_base low");
    ok_eq(shared->pcie_config_base[1], 0, "pcie_config_base high");
}

// The walk started here continues in another process, and its step is
// seen back here.
void test_walk_shared_with_child(HwSharedState* shared) {
    auto step = export_of<decltype(&GetStructureIndex)>(library, "GetStructureIndex");
    ok(step != nullptr, "GetStructureIndex exported");
    if (!step) return;
    uint16_t offset = 0xFFFF;
    ok_eq(step(TABLE, sizeof TABLE, &offset, REVISION, 1), 1, "first step");
    ok_eq(offset, 0, "first structure");
    ok_eq(shared->walk_position, 6, "walk position after the first step");
    ok_eq(child_status(), 6u, "offset the child continued at");
    ok_eq(shared->walk_position, 13, "walk position after the child's step");
    ok_eq(step(TABLE, sizeof TABLE, &offset, REVISION, 0), 1, "the step after the child's");
    ok_eq(offset, 13, "structure the walk goes on at");
}

// Without the service the device does not open: the driver exports give 0
// and leave the caller's buffers as they were.
void test_driver_exports_without_service() {
    HANDLE device = CreateFileA("\\\\.\\VxhwInfo", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ok(device == INVALID_HANDLE_VALUE, "no device (service not running)");
    if (device != INVALID_HANDLE_VALUE) CloseHandle(device);

    const unsigned char FILL = 0xCC;
    static unsigned char out[8192];

    auto get_pci = export_of<decltype(&GetPciInfo)>(library, "GetPciInfo");
    auto read_pci = export_of<decltype(&ReadPciBusData)>(library, "ReadPciBusData");
    auto read_pci_ex = export_of<decltype(&ReadPciBusDataEx)>(library, "ReadPciBusDataEx");
    auto read_spd = export_of<decltype(&ReadSPD)>(library, "ReadSPD");
    auto turbo = export_of<decltype(&GetTurboMemorySize)>(library, "GetTurboMemorySize");
    auto ide_raid = export_of<decltype(&GetIdeRaidInfo)>(library, "GetIdeRaidInfo");
    auto pata = export_of<decltype(&IsEnablePATA)>(library, "IsEnablePATA");
    auto smbios_table = export_of<decltype(&GetSmbiosStructure)>(library, "GetSmbiosStructure");
    const void* exports[] = {reinterpret_cast<void*>(get_pci),     reinterpret_cast<void*>(read_pci),
                             reinterpret_cast<void*>(read_pci_ex), reinterpret_cast<void*>(read_spd),
                             reinterpret_cast<void*>(turbo),       reinterpret_cast<void*>(ide_raid),
                             reinterpret_cast<void*>(pata),        reinterpret_cast<void*>(smbios_table)};
    const char* const names[] = {"GetPciInfo",         "ReadPciBusData", "ReadPciBusDataEx", "ReadSPD",
                                 "GetTurboMemorySize", "GetIdeRaidInfo", "IsEnablePATA",     "GetSmbiosStructure"};
    bool all = true;
    for (int i = 0; i < 8; ++i) all = ok(exports[i] != nullptr, "%s exported", names[i]) && all;
    if (!all) return;

    std::memset(out, FILL, sizeof out);
    ok_eq(get_pci(reinterpret_cast<PciInfo*>(out), 1), 0, "GetPciInfo");
    ok_fill(out, sizeof out, FILL, "GetPciInfo: the record");

    ok_eq(read_pci(0, 0, 0, 0, out, 0), 0, "ReadPciBusData");
    ok_fill(out, sizeof out, FILL, "ReadPciBusData: the buffer");

    uint16_t length = 0x5A5A;
    ok_eq(read_pci_ex(0, 0x1F, 2, out, &length), 0, "ReadPciBusDataEx");
    ok_eq(length, 0x5A5A, "ReadPciBusDataEx: the length");
    ok_fill(out, sizeof out, FILL, "ReadPciBusDataEx: the buffer");

    ok_eq(read_spd(out, 1), 0, "ReadSPD variant 1");
    ok_eq(read_spd(out, 0), 0, "ReadSPD variant 0");
    ok_fill(out, sizeof out, FILL, "ReadSPD: the buffer");

    uint32_t size = 0xA5A5A5A5u;
    ok_eq(turbo(&size), 0, "GetTurboMemorySize");
    ok_eq(size, 0xA5A5A5A5u, "GetTurboMemorySize: the size");

    IdeRaidInfo ide = {};
    ide.vendor_id = 0x8086;
    ide.device_id = 0x3A22;
    ok_eq(ide_raid(&ide, 1), 0, "GetIdeRaidInfo mode 1");
    ok_eq(ide_raid(&ide, 0), 0, "GetIdeRaidInfo mode 0");
    ok_eq(pata(1), 0, "IsEnablePATA channel 1");
    ok_eq(pata(2), 0, "IsEnablePATA channel 2");

    // An entry point kept from a run with the driver cannot be read.
    DmiEntryPoint entry = {};
    std::memcpy(&entry, "_DMI_", 5);
    entry.table_length = 64;
    entry.table_address = 0xF1000;
    std::memset(out, FILL, sizeof out);
    ok_eq(smbios_table(&entry, out), 0, "GetSmbiosStructure of a memory table");
    ok_fill(out, sizeof out, FILL, "GetSmbiosStructure: the buffer");
}
}  // namespace

int main(int argc, char** argv) {
    library = load_library();
    if (argc > 1 && std::strcmp(argv[1], "child") == 0) return library ? run_child(argv[0]) : 0xFFFF;
    ok(library != nullptr, "vxhwapi.dll loads (error %lu)", GetLastError());
    if (!library) return wtest::finish();
    HwSharedState* shared = shared_state(library);
    test_shared_section(shared);
    if (shared) {
        test_attach_on_wine(shared);
        test_walk_shared_with_child(shared);
    }
    test_driver_exports_without_service();
    return wtest::finish();
}
