// The library frame in-process: process attach through the firmware-table
// seam, and the device channel answered by a real-data machine.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "machines.h"
#include "wtest.h"

namespace {
const uint32_t MCFG_BASE = 0xE0000000u;  // the MCFG made for the machine

// hw_shared outlives each test, so the attach tests clear it first; otherwise a base learned by an
// earlier attach could satisfy a later check.
void reset_shared() {
    hw_shared.pcie_config_base[0] = 0;
    hw_shared.pcie_config_base[1] = 0;
    hw_shared.firmware_table_entry = nullptr;
}

// CREATE_ALWAYS truncates a file left by an earlier run, so no old tail makes a table longer than
// its case wants. A short write counts as failure.
bool write_file(const std::string& path, const void* data, size_t size) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    BOOL ok = WriteFile(f, data, static_cast<DWORD>(size), &put, nullptr);
    CloseHandle(f);
    return ok && put == size;
}

// A folder with firmware/ACPI-MCFG.bin of the given length whose first
// allocation's base (offset 44, 48) is low, high.
std::string mcfg_folder(size_t length, uint32_t low, uint32_t high) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    char name[64];
    // The length in the name gives each case its own folder. On a later run the folders already
    // exist and the failed CreateDirectoryA calls do no harm, as their results are ignored.
    std::snprintf(name, sizeof name, "vxhw-mcfg-%u", static_cast<unsigned>(length));
    std::string folder = std::string(temp) + name;
    CreateDirectoryA(folder.c_str(), nullptr);
    CreateDirectoryA((folder + "\\firmware").c_str(), nullptr);
    std::vector<unsigned char> table(length, 0);
    // Needs a length of at least 8, for the signature and the length field after it.
    std::memcpy(table.data(), "MCFG", 4);
    uint32_t len32 = static_cast<uint32_t>(length);
    std::memcpy(table.data() + 4, &len32, 4);
    // The base takes bytes 44 to 51, so 52 is the shortest table that holds it whole. With 48 to
    // 51 bytes only the low half is written: the 51-byte case thus carries a nonzero low half that
    // attach must not pick up.
    if (length >= 52) {
        std::memcpy(table.data() + 44, &low, 4);
        std::memcpy(table.data() + 48, &high, 4);
    } else if (length >= 48) {
        std::memcpy(table.data() + 44, &low, 4);
    }
    write_file(folder + "\\firmware\\ACPI-MCFG.bin", table.data(), table.size());
    return folder;
}

void test_attach_reads_mcfg_of_machine() {
    reset_shared();
    harness_attach_firmware(harness_machine_path("p6t6-pci-t430-smbios-surface-rsmb"));
    ok_eq(hw_shared.firmware_table_entry, reinterpret_cast<void*>(harness_firmware_table), "firmware_table_entry");
    ok_eq(hw_shared.pcie_config_base[0], MCFG_BASE, "base low");
    ok_eq(hw_shared.pcie_config_base[1], 0, "base high");
}

void test_attach_without_firmware_interface() {
    reset_shared();
    // A nonzero mark tells a base left alone from one that attach cleared.
    hw_shared.pcie_config_base[0] = 0x12345678;
    harness_attach_firmware(nullptr);
    ok_eq(hw_shared.firmware_table_entry, nullptr, "firmware_table_entry");
    ok_eq(hw_shared.pcie_config_base[0], 0x12345678, "base low, set before");
}

void test_attach_without_mcfg() {
    reset_shared();
    harness_attach_firmware(harness_machine_path("firmware-only"));
    // The entry is stored even though no base is found: the two results do not depend on each
    // other.
    ok(hw_shared.firmware_table_entry != nullptr, "entry kept");
    ok_eq(hw_shared.pcie_config_base[0], 0, "base low");
    ok_eq(hw_shared.pcie_config_base[1], 0, "base high");
}

// Tables too short to hold a base leave it alone; long tables (more than
// the 256 bytes read on the stack) still give their first allocation.
void test_mcfg_lengths() {
    struct Case {
        // 51 and 52 lie on either side of the end of the first base; 256 and 300 lie at and beyond
        // the size of the stack read.
        size_t length;
        bool learned;
    } const cases[] = {{36, false}, {51, false}, {52, true}, {60, true}, {256, true}, {300, true}};
    for (const Case& c : cases) {
        wtest::Context ctx("MCFG of %u bytes", static_cast<unsigned>(c.length));
        reset_shared();
        // The temporary folder string lives until the end of this full expression, so the pointer
        // stays valid throughout the attach.
        harness_attach_firmware(mcfg_folder(c.length, 0xF8000000u, 0x1u).c_str());
        ok_eq(hw_shared.pcie_config_base[0], c.learned ? 0xF8000000u : 0u, "base low");
        ok_eq(hw_shared.pcie_config_base[1], c.learned ? 0x1u : 0u, "base high");
    }
}

void test_pci_walk_visits_machine_functions() {
    const char* machine = harness_machine_path("p6t6-pci-t430-smbios-surface-rsmb");
    std::vector<std::string> expected = machine_pci_functions(machine);
    // A fixed count keeps two empty lists from passing as an equal walk.
    ok_eq(expected.size(), 53u, "functions of the P6T6 tree");
    ok(harness_use_machine(machine), "machine loads");
    HANDLE device = open_device();
    ok(device != INVALID_HANDLE_VALUE, "device opens");
    std::vector<std::string> walked;
    PciRecord record;
    DWORD returned = 0;
    DWORD code = IOCTL_HWDRV_PCI_FIRST;
    // The limit lets one function too many through: a walk that never ends stops at 54 records and
    // fails the count check instead of hanging.
    while (walked.size() <= expected.size() &&
           device_request(device, code, nullptr, 0, &record, sizeof record, &returned)) {
        ok_eq(returned, sizeof record, "record size");
        char name[16];
        std::snprintf(name, sizeof name, "%02X-%02X-%X", record.bus, PCI_SLOT_DEVICE(record.slot),
                      PCI_SLOT_FUNCTION(record.slot));
        walked.push_back(name);
        code = IOCTL_HWDRV_PCI_NEXT;
    }
    // The last successful request left the record size here, so zero shows that the failing
    // request reset the count itself.
    ok_eq(returned, 0, "bytes of the failed request after the last");
    close_device(device);
    ok_eq(walked.size(), expected.size(), "functions walked");
    // The first function out of place, if any.
    size_t i = 0;
    while (i < walked.size() && i < expected.size() && walked[i] == expected[i]) ++i;
    // When one list is just the beginning of the other there is no pair to compare, and the count
    // check above reports it.
    if (i < walked.size() && i < expected.size())
        ok_str(walked[i], expected[i], "function at walk position %u", static_cast<unsigned>(i));
    // Counted after close_device, so the walk's own handle must be gone too.
    ok_eq(harness_open_handles(), 0, "handles left open");
}

void test_no_device() {
    harness_no_device();
    HANDLE device = open_device();
    ok(device == INVALID_HANDLE_VALUE, "open_device fails without the service");
    close_device(device);
}
}  // namespace

int main() {
    test_attach_reads_mcfg_of_machine();
    test_attach_without_firmware_interface();
    test_attach_without_mcfg();
    test_mcfg_lengths();
    test_pci_walk_visits_machine_functions();
    test_no_device();
    return wtest::finish();
}
