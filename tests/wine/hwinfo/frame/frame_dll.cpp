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
const unsigned char kTable[] = {
    1, 4, 0x00, 0x00, 0, 0,
    2, 4, 0x01, 0x00, 'A', 0, 0,
    127, 4, 0x02, 0x00, 0, 0,
};
const uint8_t kRevision = 0x30;

int run_child(const char* self) {
    auto step = export_of<decltype(&GetStructureIndex)>(library, "GetStructureIndex");
    uint16_t offset = 0xFFFF;
    if (!step || !step(kTable, sizeof kTable, &offset, kRevision, 0)) return 0xFFFF;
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
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return 0xFFFFFFFF;
    WaitForSingleObject(pi.hProcess, 30000);
    DWORD status = 0xFFFFFFFF;
    GetExitCodeProcess(pi.hProcess, &status);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return status;
}

// First load: everything zero except the "nothing reported yet" marks.
void test_shared_section(HwSharedState* shared) {
    ok(shared != nullptr, "section VXHW_DAT of at least %u bytes",
       static_cast<unsigned>(sizeof(HwSharedState)));
    if (!shared) return;
    ok(shared->last_port == 0xFFFF && shared->last_path == 0xFFFF &&
           shared->last_target == 0xFFFF,
       "last reported port, path, target %04x %04x %04x", shared->last_port, shared->last_path,
       shared->last_target);
    ok(shared->walk_position == 0 && shared->scsi_port == 0 && shared->drive_letter == 0 &&
           shared->raid_matching == 0,
       "cursors start at 0");
}

// Wine's kernel32 has GetSystemFirmwareTable but no ACPI provider.
void test_attach_on_wine(HwSharedState* shared) {
    void* own = reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetSystemFirmwareTable"));
    ok(own != nullptr, "Wine offers GetSystemFirmwareTable");
    ok(shared->firmware_table_entry == own, "firmware_table_entry %p, kernel32 has %p",
       shared->firmware_table_entry, own);
    ok(GetSystemFirmwareTable('ACPI', 'GFCM', nullptr, 0) == 0, "Wine has no MCFG table");
    ok(shared->pcie_config_base[0] == 0 && shared->pcie_config_base[1] == 0,
       "pcie_config_base %08x:%08x", shared->pcie_config_base[1], shared->pcie_config_base[0]);
}

// The walk started here continues in another process, and its step is
// seen back here.
void test_walk_shared_with_child(HwSharedState* shared) {
    auto step = export_of<decltype(&GetStructureIndex)>(library, "GetStructureIndex");
    ok(step != nullptr, "GetStructureIndex exported");
    if (!step) return;
    uint16_t offset = 0xFFFF;
    ok(step(kTable, sizeof kTable, &offset, kRevision, 1) == 1 && offset == 0,
       "first structure at %u", offset);
    ok(shared->walk_position == 6, "walk position %u", shared->walk_position);
    DWORD status = child_status();
    ok(status == 6, "the child continued at %lu", status);
    ok(shared->walk_position == 13, "the child's step is shared: position %u",
       shared->walk_position);
    ok(step(kTable, sizeof kTable, &offset, kRevision, 0) == 1 && offset == 13,
       "the walk goes on at %u", offset);
}

bool all_bytes(const void* p, size_t n, unsigned char value) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != value) return false;
    return true;
}

// Without the service the device does not open: the driver exports give 0
// and leave the caller's buffers as they were.
void test_driver_exports_without_service() {
    HANDLE device = CreateFileA("\\\\.\\VxhwInfo", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ok(device == INVALID_HANDLE_VALUE, "no device (service not running)");
    if (device != INVALID_HANDLE_VALUE) CloseHandle(device);

    const unsigned char kFill = 0xCC;
    static unsigned char out[8192];

    auto get_pci = export_of<decltype(&GetPciInfo)>(library, "GetPciInfo");
    auto read_pci = export_of<decltype(&ReadPciBusData)>(library, "ReadPciBusData");
    auto read_pci_ex = export_of<decltype(&ReadPciBusDataEx)>(library, "ReadPciBusDataEx");
    auto read_spd = export_of<decltype(&ReadSPD)>(library, "ReadSPD");
    auto turbo = export_of<decltype(&GetTurboMemorySize)>(library, "GetTurboMemorySize");
    auto ide_raid = export_of<decltype(&GetIdeRaidInfo)>(library, "GetIdeRaidInfo");
    auto pata = export_of<decltype(&IsEnablePATA)>(library, "IsEnablePATA");
    auto smbios_table = export_of<decltype(&GetSmbiosStructure)>(library, "GetSmbiosStructure");
    ok(get_pci && read_pci && read_pci_ex && read_spd && turbo && ide_raid && pata && smbios_table,
       "driver exports present");
    if (!(get_pci && read_pci && read_pci_ex && read_spd && turbo && ide_raid && pata &&
          smbios_table))
        return;

    std::memset(out, kFill, sizeof out);
    ok(get_pci(reinterpret_cast<PciInfo*>(out), 1) == 0, "GetPciInfo 0");
    ok(all_bytes(out, sizeof out, kFill), "GetPciInfo leaves the record");

    ok(read_pci(0, 0, 0, 0, out, 0) == 0, "ReadPciBusData 0");
    ok(all_bytes(out, sizeof out, kFill), "ReadPciBusData leaves the buffer");

    uint16_t length = 0x5A5A;
    ok(read_pci_ex(0, 0x1F, 2, out, &length) == 0, "ReadPciBusDataEx 0");
    ok(length == 0x5A5A && all_bytes(out, sizeof out, kFill), "ReadPciBusDataEx leaves length %04x",
       length);

    ok(read_spd(out, 1) == 0 && read_spd(out, 0) == 0, "ReadSPD 0");
    ok(all_bytes(out, sizeof out, kFill), "ReadSPD leaves the buffer");

    uint32_t size = 0xA5A5A5A5u;
    ok(turbo(&size) == 0 && size == 0xA5A5A5A5u, "GetTurboMemorySize 0, size %08x", size);

    IdeRaidInfo ide = {};
    ide.vendor_id = 0x8086;
    ide.device_id = 0x3A22;
    ok(ide_raid(&ide, 1) == 0, "GetIdeRaidInfo mode 1: 0");
    ok(ide_raid(&ide, 0) == 0, "GetIdeRaidInfo mode 0: 0");
    ok(pata(1) == 0 && pata(2) == 0, "IsEnablePATA 0");

    // An entry point kept from a run with the driver cannot be read.
    DmiEntryPoint entry = {};
    std::memcpy(&entry, "_DMI_", 5);
    entry.table_length = 64;
    entry.table_address = 0xF1000;
    std::memset(out, kFill, sizeof out);
    ok(smbios_table(&entry, out) == 0, "GetSmbiosStructure of a memory table: 0");
    ok(all_bytes(out, sizeof out, kFill), "GetSmbiosStructure leaves the buffer");
}
}  // namespace

int main(int argc, char** argv) {
    library = load_library();
    if (argc > 1 && std::strcmp(argv[1], "child") == 0)
        return library ? run_child(argv[0]) : 0xFFFF;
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
