// PCI, memory and processor exports in-process, on the real-data machines
// of the simulated driver and on small machines made for the odd cases.
//
//   vxhw_pci_inproc            the checks below
//   vxhw_pci_inproc walk NAME  one line per function of GetPciInfo's walk
//   vxhw_pci_inproc cpu        the GetCpuType record as key=value lines
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "harness.h"
#include "pci.h"
#include "scratch_machine.h"
#include "vxhwapi.h"
#include "wtest.h"

namespace {
using scratch::Bytes;

const uint32_t kMachinePcieBase = 0xE0000000u;  // pci/base.bin and smbus.bin of the machines
const uint8_t kUntouched = 0xA5;

std::string machine_file(const char* machine, const char* rel) {
    return std::string(harness_machine_path(machine)) + "\\" + rel;
}

bool all_bytes(const void* p, size_t n, uint8_t value) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != value) return false;
    return true;
}

void forget_pcie_base() {
    hw_shared.pcie_config_base[0] = 0;
    hw_shared.pcie_config_base[1] = 0;
}

// ---- PCI ---------------------------------------------------------------------

void test_walk_restarts_and_ends() {
    ok(harness_use_machine(harness_machine_path("p8010-pci-t430-smbios-surface-rsmb")), "machine loads");
    PciInfo info;
    unsigned n = 0;
    for (int32_t first = 1; GetPciInfo(&info, first); first = 0) ++n;
    ok(n == 22, "the P8010 tree lists 22 functions, walk gave %u", n);
    std::memset(&info, kUntouched, sizeof info);
    ok(GetPciInfo(&info, 0) == 0, "the walk stays at its end");
    ok(GetPciInfo(&info, 1) == 1 && info.bus == 0 && info.device == 0 && info.function == 0 &&
           info.id == 0x80862A00u,
       "first restarts at 00:00.0 8086:2a00, got %02x:%02x.%x %08x", info.bus, info.device,
       info.function, info.id);
    unsigned before = harness_requests();
    ok(GetPciInfo(nullptr, 1) == 0 && harness_requests() == before, "null record: 0, no request");
    ok(harness_open_handles() == 0, "handles left open: %d", harness_open_handles());
}

// 00:1f.2 of the ASUS P6T6 listing: 8086:3a22 SATA AHCI, rev 00, subsystem
// 1043:82d4, interrupt line 0x0f, on the walk after 00:1f.0.
void test_walk_decodes_sata_function() {
    harness_use_machine(harness_machine_path("p6t6-pci-t430-smbios-surface-rsmb"));
    PciInfo info;
    bool found = false;
    for (int32_t first = 1; !found && GetPciInfo(&info, first); first = 0)
        found = info.bus == 0 && info.device == 0x1F && info.function == 2;
    ok(found, "00:1f.2 is on the walk");
    ok(info.id == 0x80863A22u && info.vendor_id == 0x8086 && info.device_id == 0x3A22,
       "ids %08x %04x:%04x", info.id, info.vendor_id, info.device_id);
    ok(info.class_code == 0x010601u, "class %06x", info.class_code);
    ok(info.subsystem_vendor_id == 0x1043 && info.subsystem_id == 0x82D4, "subsystem %04x:%04x",
       info.subsystem_vendor_id, info.subsystem_id);
    ok(info.revision == 0x00 && info.interrupt_line == 0x0F, "rev %02x irq %02x", info.revision,
       info.interrupt_line);
    ok(all_bytes(info.zero, sizeof info.zero, 0), "padding bytes are zero");
}

void test_read_config_space() {
    harness_use_machine(harness_machine_path("p6t6-pci-t430-smbios-surface-rsmb"));
    Bytes cfg = scratch::read_file(machine_file("p6t6-pci-t430-smbios-surface-rsmb", "pci\\00-1F-3.cfg"));
    ok(cfg.size() == 256, "SMBus function's configuration file read");

    uint8_t out[256];
    std::memset(out, kUntouched, sizeof out);
    ok(ReadPciBusData(0, 0x1F, 3, 0, out, 0) == 1, "count 0 reads the whole space");
    ok(cfg.size() == 256 && std::memcmp(out, cfg.data(), 256) == 0, "all 256 bytes as listed");

    std::memset(out, kUntouched, sizeof out);
    ok(ReadPciBusData(0, 0x1F, 3, 250, out, 10) == 1, "offset 250 count 10");
    ok(cfg.size() == 256 && std::memcmp(out, cfg.data() + 250, 6) == 0, "bytes 250 to 255");
    ok(all_bytes(out + 6, 4, 0) && out[10] == kUntouched, "then four zeros and nothing more");

    ok(ReadPciBusData(0, 0x1F, 3, 0x2C, out, 4) == 1 && out[0] == 0x43 && out[1] == 0x10,
       "subsystem vendor 1043 at 0x2c, got %02x %02x", out[0], out[1]);

    std::memset(out, kUntouched, sizeof out);
    ok(ReadPciBusData(0, 0x05, 0, 0, out, 0) == 0 && all_bytes(out, sizeof out, kUntouched),
       "a missing function: 0, output untouched");
    ok(ReadPciBusData(0, 0x1F, 3, 0, nullptr, 0) == 0, "null output: 0");
    ok(harness_open_handles() == 0, "handles left open: %d", harness_open_handles());
}

void test_read_express_space() {
    harness_use_machine(harness_machine_path("p6t6-pci-t430-smbios-surface-rsmb"));
    Bytes cfg = scratch::read_file(machine_file("p6t6-pci-t430-smbios-surface-rsmb", "pci\\00-00-0.cfg"));
    ok(cfg.size() == 4096, "host bridge has the 4096-byte space");
    static uint8_t out[4096];
    uint16_t length = 0;

    forget_pcie_base();
    ok(ReadPciBusDataEx(0, 0, 0, out, &length) == 1, "extended read");
    ok(length == 4096, "length 4096 (the answer carried 4104), got %u", length);
    ok(cfg.size() == 4096 && std::memcmp(out, cfg.data(), 4096) == 0, "the whole space as listed");
    ok(hw_shared.pcie_config_base[0] == kMachinePcieBase && hw_shared.pcie_config_base[1] == 0,
       "the unknown base is learnt: %08x %08x", hw_shared.pcie_config_base[0],
       hw_shared.pcie_config_base[1]);

    hw_shared.pcie_config_base[0] = 0xF8000000u;
    hw_shared.pcie_config_base[1] = 0x1;
    ok(ReadPciBusDataEx(0, 0, 0, out, &length) == 1 && hw_shared.pcie_config_base[0] == 0xF8000000u &&
           hw_shared.pcie_config_base[1] == 0x1,
       "a known base is kept");

    ok(ReadPciBusDataEx(0, 0x1F, 2, out, &length) == 1 && length == 256,
       "a conventional function gives 256 bytes, got %u", length);
    length = 77;
    ok(ReadPciBusDataEx(0, 0x05, 0, out, &length) == 0 && length == 0,
       "a missing function: 0 with length 0, got %u", length);
    ok(ReadPciBusDataEx(0, 0, 0, out, nullptr) == 0, "null length: 0");
    ok(harness_open_handles() == 0, "handles left open: %d", harness_open_handles());
    forget_pcie_base();
}

// ---- SPD and turbo memory --------------------------------------------------------

// The SMBus access as the driver holds it: a raw SPD read only works while open.
bool smbus_is_open() {
    HANDLE device = open_device();
    SmbusRecord r;
    std::memset(&r, 0, sizeof r);
    uint8_t spd[HWDRV_SPD_SIZE];
    DWORD got = 0;
    BOOL ok = device_request(device, IOCTL_HWDRV_SPD_READ_A, &r, sizeof r, spd, sizeof spd, &got);
    close_device(device);
    return ok && got > 0;
}

void set_smbus(uint8_t open) {
    HANDLE device = open_device();
    SmbusRecord r;
    std::memset(&r, 0, sizeof r);
    r.open = open;
    DWORD got = 0;
    device_request(device, IOCTL_HWDRV_SMBUS_ACCESS, &r, sizeof r, &r, sizeof r, &got);
    close_device(device);
}

void test_read_spd() {
    harness_use_machine(harness_machine_path("p6t6-pci-t430-smbios-surface-rsmb"));
    Bytes a = scratch::read_file(machine_file("p6t6-pci-t430-smbios-surface-rsmb", "spd-a.bin"));
    Bytes b = scratch::read_file(machine_file("p6t6-pci-t430-smbios-surface-rsmb", "spd-b.bin"));
    ok(a.size() == 257 && b.size() == 257 && a != b, "the two SPD answers differ");
    uint8_t out[257];

    forget_pcie_base();
    ok(ReadSPD(out, 1) == 1 && a.size() == 257 && std::memcmp(out, a.data(), 257) == 0,
       "variant non-zero: the first read");
    ok(!smbus_is_open(), "the access opened for the read is closed again");
    ok(hw_shared.pcie_config_base[0] == kMachinePcieBase, "base learnt from the SMBus answer: %08x",
       hw_shared.pcie_config_base[0]);
    ok(ReadSPD(out, 0) == 1 && b.size() == 257 && std::memcmp(out, b.data(), 257) == 0,
       "variant zero: the second read");

    set_smbus(1);
    ok(ReadSPD(out, 0) == 1, "read with the access already open");
    ok(smbus_is_open(), "an access that was open before stays open");
    set_smbus(0);

    ok(ReadSPD(nullptr, 1) == 0, "null output: 0");
    ok(harness_open_handles() == 0, "handles left open: %d", harness_open_handles());
    forget_pcie_base();

    // SMBus present, SPD bytes not: the read fails and the access still closes.
    scratch::Machine m("spd-missing");
    m.put("smbus.bin", Bytes(8, 0));
    harness_use_machine(m.path());
    ok(ReadSPD(out, 1) == 0, "a failed SPD read gives 0");
    ok(harness_last_request() == IOCTL_HWDRV_SMBUS_ACCESS, "and is followed by the closing access");
    ok(harness_requests() == 3, "open, read, close: %u requests", harness_requests());
}

void test_turbo_memory() {
    harness_use_machine(harness_machine_path("p6t6-pci-t430-smbios-surface-rsmb"));
    uint32_t size = 0;
    ok(GetTurboMemorySize(&size) == 1 && size == 1024, "turbo.bin's size, got %u", size);
    ok(GetTurboMemorySize(nullptr) == 0, "null: 0");
    scratch::Machine m("no-turbo");
    harness_use_machine(m.path());
    size = 5;
    ok(GetTurboMemorySize(&size) == 0, "no turbo memory: 0");
}

// ---- memory ------------------------------------------------------------------------

// dmidecode --from-dump of vectors/smbios/dmidecode.bin (the machines' BIOS area):
// two type-17 devices of 4 GB, ChannelA-DIMM0 / BANK 0 and ChannelB-DIMM0 / BANK 2.
void test_memory_from_devices() {
    harness_use_machine(harness_machine_path("p6t6-pci-t430-smbios-surface-rsmb"));
    MemoryInfo mem;
    std::memset(&mem, kUntouched, sizeof mem);
    ok(GetMemoryInfo(&mem) == 1, "memory info");
    ok(mem.slot_count == 2, "two slots, got %u", mem.slot_count);
    ok(mem.slot_mb[0] == 4096 && mem.slot_mb[1] == 4096 && mem.total_mb == 8192,
       "4096 + 4096 = %u", mem.total_mb);
    ok(std::strcmp(mem.slot_name[0], "ChannelA-DIMM0") == 0, "slot 0 '%s'", mem.slot_name[0]);
    ok(std::strcmp(mem.slot_name[1], "ChannelB-DIMM0") == 0, "slot 1 '%s'", mem.slot_name[1]);
    ok(std::strcmp(mem.bank_name[0], "BANK 0") == 0 && std::strcmp(mem.bank_name[1], "BANK 2") == 0,
       "banks '%s' '%s'", mem.bank_name[0], mem.bank_name[1]);
    ok(mem.slot_mb[2] == 0 && mem.slot_name[2][0] == 0, "unused slots are zero");
    ok(GetMemoryInfo(nullptr) == 0, "null: 0");
}

// No anchor in the BIOS area: the table comes through the firmware-table
// interface ('RSMB' of vectors/smbios/rsmb-jeffgerlap-3.2.0.bin). dmidecode
// of that table: two type-17 devices of 8 GB, DIMM 0 in P0 CHANNEL A and B.
void test_memory_from_firmware_table() {
    const char* machine = harness_machine_path("firmware-only");
    harness_use_machine(machine);
    harness_attach_firmware(machine);
    MemoryInfo mem;
    ok(GetMemoryInfo(&mem) == 1 && mem.slot_count == 2, "two slots through 'RSMB', got %u",
       mem.slot_count);
    ok(mem.slot_mb[0] == 8192 && mem.slot_mb[1] == 8192 && mem.total_mb == 16384, "total %u",
       mem.total_mb);
    ok(std::strcmp(mem.slot_name[0], "DIMM 0") == 0 && std::strcmp(mem.bank_name[0], "P0 CHANNEL A") == 0 &&
           std::strcmp(mem.bank_name[1], "P0 CHANNEL B") == 0,
       "'%s' '%s' '%s'", mem.slot_name[0], mem.bank_name[0], mem.bank_name[1]);
    harness_attach_firmware(nullptr);
}

Bytes memory_device(uint16_t handle, uint16_t size) {
    Bytes s(0x1B, 0);
    s[0] = 17;
    s[1] = 0x1B;
    scratch::put16(s, 2, handle);
    scratch::put16(s, 12, size);
    s[16] = 1;  // device locator
    s[17] = 2;  // bank locator
    return s;
}

void test_memory_device_limits() {
    Bytes table;
    const std::string long_locator(60, 'L');
    scratch::add_structure(table, memory_device(0x100, 0x8000 | 512), {"KB-DIMM", "BANK-WITH-A-LONG-NAME"});
    scratch::add_structure(table, memory_device(0x101, 2048), {long_locator, "B1"});
    for (uint16_t i = 2; i < 18; ++i) scratch::add_structure(table, memory_device(0x100 + i, 1024), {"D", "B"});
    scratch::add_structure(table, Bytes{127, 4, 0xFF, 0xFF}, {});
    scratch::Machine m("memory-devices");
    m.put("mem\\000F0000.bin", scratch::bios_area_with(table, 19));
    harness_use_machine(m.path());

    MemoryInfo mem;
    ok(GetMemoryInfo(&mem) == 1, "memory info");
    ok(mem.slot_count == 16, "18 devices, at most 16 slots: %u", mem.slot_count);
    ok(mem.slot_mb[0] == 0, "size 0x8000 or more (kilobytes) counts 0 MB, got %u", mem.slot_mb[0]);
    ok(mem.slot_mb[1] == 2048 && mem.total_mb == 2048 + 14 * 1024, "total %u", mem.total_mb);
    ok(std::strcmp(mem.bank_name[0], "BANK-WITH-A-LON") == 0,
       "bank name cut to 15 characters: '%s'", mem.bank_name[0]);
    ok(std::strlen(mem.slot_name[1]) == 31 && mem.slot_name[1][30] == 'L',
       "a long locator is cut to the 31 characters that fit: %u",
       static_cast<unsigned>(std::strlen(mem.slot_name[1])));
}

Bytes memory_module(uint16_t handle, uint8_t bank, uint8_t installed) {
    Bytes s(12, 0);
    s[0] = 6;
    s[1] = 12;
    scratch::put16(s, 2, handle);
    s[4] = 1;  // socket designation
    s[5] = bank;
    s[9] = installed;
    return s;
}

void test_memory_from_modules() {
    struct Case {
        uint8_t bank, installed;
        const char* bank_name;
        uint32_t mb;
    } const cases[] = {
        {0x01, 0x09, "BANK 0&1", 512},
        {0xF2, 0x8A, "BANK 2", 1024},  // bit 7 (double bank) is not part of the size
        {0xFF, 0x7D, "", 0},           // not determinable
        {0x3F, 0x7F, "BANK 3", 0},     // not installed
    };
    Bytes table;
    uint16_t handle = 0x40;
    for (const Case& c : cases)
        scratch::add_structure(table, memory_module(handle++, c.bank, c.installed), {"SOCKET"});
    scratch::Machine m("memory-modules");
    m.put("mem\\000F0000.bin", scratch::bios_area_with(table, 4, 0x21));
    harness_use_machine(m.path());

    MemoryInfo mem;
    ok(GetMemoryInfo(&mem) == 1 && mem.slot_count == 4, "four modules, got %u", mem.slot_count);
    for (unsigned i = 0; i < 4; ++i) {
        ok(std::strcmp(mem.bank_name[i], cases[i].bank_name) == 0, "bank %02x: '%s'", cases[i].bank,
           mem.bank_name[i]);
        ok(mem.slot_mb[i] == cases[i].mb, "installed %02x: %u MB", cases[i].installed, mem.slot_mb[i]);
    }
    ok(mem.total_mb == 1536 && std::strcmp(mem.slot_name[0], "SOCKET") == 0, "total %u", mem.total_mb);
}

void test_memory_without_smbios() {
    harness_no_device();
    harness_attach_firmware(nullptr);
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    GlobalMemoryStatusEx(&status);
    uint64_t mb = status.ullTotalPhys / 1048576;
    MemoryInfo mem;
    ok(GetMemoryInfo(&mem) == 1, "fallback to the operating system");
    ok(mem.slot_count == 0 && mem.total_mb % 256 == 0 && mem.total_mb > mb && mem.total_mb <= mb + 256,
       "%u MB physical reported as %u MB", static_cast<unsigned>(mb), mem.total_mb);
}

// ---- processor ---------------------------------------------------------------------

void test_cpu_record() {
    CpuInfo cpu;
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    ok(GetCpuType(&cpu) == 1, "cpu type");
    ok(GetThreadPriority(GetCurrentThread()) == THREAD_PRIORITY_BELOW_NORMAL,
       "the caller's priority is restored, got %d", GetThreadPriority(GetCurrentThread()));
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
    ok(std::strlen(cpu.vendor) == 12, "vendor '%s'", cpu.vendor);
    ok(cpu.family == ((cpu.leaf1[0] >> 8) & 0xF) && cpu.stepping == (cpu.leaf1[0] & 0xF),
       "fields from the signature %08x", cpu.leaf1[0]);
    bool printable = cpu.brand[0] != ' ';
    for (const char* p = cpu.brand; *p; ++p) printable = printable && *p >= 0x20 && *p <= 0x7E;
    ok(printable && cpu.brand[0], "brand '%s'", cpu.brand);
    ok(cpu.clock > 0, "clock measured: %u", cpu.clock);
    ok(GetCpuType(nullptr) == 0, "null: 0");
}

// A processor as CPUID describes it, for the name rules a real one does not reach.
struct FakeCpu {
    uint32_t max_leaf;
    const char* vendor;  // 12 characters
    uint32_t leaf1_ebx;
    uint32_t max_extended;
    const char* brand;   // leaves 0x80000002-4, when max_extended reaches them
};
const FakeCpu* fake_cpu;

void fake_cpuid(uint32_t leaf, uint32_t regs[4]) {
    std::memset(regs, 0, 4 * sizeof regs[0]);
    const FakeCpu& c = *fake_cpu;
    if (leaf == 0) {
        regs[0] = c.max_leaf;
        std::memcpy(&regs[1], c.vendor, 4);      // EBX
        std::memcpy(&regs[3], c.vendor + 4, 4);  // EDX
        std::memcpy(&regs[2], c.vendor + 8, 4);  // ECX
    } else if (leaf == 1 && c.max_leaf >= 1) {
        regs[0] = 0x000006F6;  // family 6, model 15, stepping 6
        regs[1] = c.leaf1_ebx;
        regs[3] = 0x10;        // time-stamp counter
    } else if (leaf == 2 && c.max_leaf >= 2) {
        regs[0] = 0x05B0B101;
    } else if (leaf == 0x80000000u) {
        regs[0] = c.max_extended;
    } else if (leaf >= 0x80000002u && leaf <= 0x80000004u && c.max_extended >= leaf) {
        char text[48] = {};
        std::memcpy(text, c.brand, std::min<size_t>(std::strlen(c.brand), 48));
        std::memcpy(regs, text + 16 * (leaf - 0x80000002u), 16);
    }
}

// dmidecode --from-dump of the machines' SMBIOS: the type-4 version.
const char kSmbiosProcessor[] = "Intel(R) Core(TM) i5-3320M CPU @ 2.60GHz";

void test_cpu_names() {
    struct Case {
        const char* what;
        FakeCpu cpu;
        bool smbios;
        const char* brand;
        uint8_t index;
    } const cases[] = {
        {"brand table", {2, "GenuineIntel", 0x00000002, 0x80000000u, nullptr}, true,
         "Intel(R) Pentium(R)III", 2},
        {"index not in the table", {2, "GenuineIntel", 0x00000005, 0, nullptr}, true,
         kSmbiosProcessor, 5},
        {"other vendor", {2, "AuthenticAMD", 0x00000002, 0x80000001u, nullptr}, true,
         kSmbiosProcessor, 0},
        {"no SMBIOS either", {2, "GenuineIntel", 0x00000005, 0, nullptr}, false, "not supported", 5},
        {"brand leaves", {2, "GenuineIntel", 0x0000000E, 0x80000004u, "   Genuine\x7F CPU"}, true,
         "Genuine* CPU", 14},
    };
    for (const Case& c : cases) {
        fake_cpu = &c.cpu;
        use_cpuid(fake_cpuid);
        if (c.smbios) {
            harness_use_machine(harness_machine_path("p6t6-pci-t430-smbios-surface-rsmb"));
        } else {
            harness_no_device();
            harness_attach_firmware(nullptr);
        }
        CpuInfo cpu;
        ok(GetCpuType(&cpu) == 1, "%s: cpu type", c.what);
        ok(std::strcmp(cpu.brand, c.brand) == 0, "%s: brand '%s'", c.what, cpu.brand);
        ok(cpu.brand_index == c.index, "%s: brand index %u", c.what, cpu.brand_index);
        ok(std::strcmp(cpu.vendor, c.cpu.vendor) == 0 && cpu.family == 6 && cpu.model == 15 &&
               cpu.stepping == 6,
           "%s: vendor and signature", c.what);
    }

    const FakeCpu one_leaf = {1, "GenuineIntel", 0x00000001, 0, nullptr};
    fake_cpu = &one_leaf;
    CpuInfo cpu;
    ok(GetCpuType(&cpu) == 1 && cpu.leaf2[0] == 0 && cpu.leaf1[0] == 0x6F6,
       "maximum leaf 1: leaf 2 left zero (%08x)", cpu.leaf2[0]);
    const FakeCpu no_leaf = {0, "GenuineIntel", 0, 0, nullptr};
    fake_cpu = &no_leaf;
    ok(GetCpuType(&cpu) == 0, "without CPUID leaf 1: 0");
    use_cpuid(nullptr);
}

// ---- without the service ---------------------------------------------------------------

void test_without_device() {
    harness_no_device();
    PciInfo info;
    std::memset(&info, kUntouched, sizeof info);
    ok(GetPciInfo(&info, 1) == 0 && all_bytes(&info, sizeof info, kUntouched), "GetPciInfo");
    uint8_t out[4096];
    std::memset(out, kUntouched, sizeof out);
    ok(ReadPciBusData(0, 0, 0, 0, out, 0) == 0 && all_bytes(out, 256, kUntouched), "ReadPciBusData");
    uint16_t length = 0xA5A5;
    ok(ReadPciBusDataEx(0, 0, 0, out, &length) == 0 && length == 0xA5A5 &&
           all_bytes(out, sizeof out, kUntouched),
       "ReadPciBusDataEx, length untouched");
    ok(ReadSPD(out, 1) == 0 && all_bytes(out, 257, kUntouched), "ReadSPD");
    uint32_t size = 0xA5A5A5A5u;
    ok(GetTurboMemorySize(&size) == 0 && size == 0xA5A5A5A5u, "GetTurboMemorySize");
    ok(harness_requests() == 0, "no request reaches a device that did not open");
}
}  // namespace

static int print_walk(const char* machine) {
    if (!harness_use_machine(harness_machine_path(machine))) return 2;
    PciInfo p;
    for (int32_t first = 1; GetPciInfo(&p, first); first = 0)
        std::printf("%02x:%02x.%x %04x:%04x %08x class=%06x sub=%04x:%04x rev=%02x irq=%02x\n",
                    p.bus, p.device, p.function, p.vendor_id, p.device_id, p.id, p.class_code,
                    p.subsystem_vendor_id, p.subsystem_id, p.revision, p.interrupt_line);
    return 0;
}

static int print_cpu() {
    CpuInfo c;
    if (!GetCpuType(&c)) return 2;
    std::printf("signature=%08x\nvendor=%s\nbrand=%s\ntype=%u\nfamily=%u\nmodel=%u\nstepping=%u\n"
                "brand_index=%u\nprocessors=%u\nclock=%u\nleaf2=%08x\n",
                c.leaf1[0], c.vendor, c.brand, c.processor_type, c.family, c.model, c.stepping,
                c.brand_index, c.processors, c.clock, c.leaf2[0]);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "walk") == 0) return print_walk(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "cpu") == 0) return print_cpu();
    test_walk_restarts_and_ends();
    test_walk_decodes_sata_function();
    test_read_config_space();
    test_read_express_space();
    test_read_spd();
    test_turbo_memory();
    test_memory_from_devices();
    test_memory_from_firmware_table();
    test_memory_device_limits();
    test_memory_from_modules();
    test_memory_without_smbios();
    test_cpu_record();
    test_cpu_names();
    test_without_device();
    return wtest::finish();
}
