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

#include "cpu_clock.h"
#include "harness.h"
#include "pci.h"
#include "scratch_machine.h"
#include "vxhwapi.h"
#include "wtest.h"

namespace {
using scratch::Bytes;

// The low half expected in hw_shared once a read has learnt the base; the high half is expected to
// be zero.
const uint32_t MACHINE_PCIE_BASE = 0xE0000000u;  // pci/base.bin and smbus.bin of the machines
// Put into outputs before a call, to tell bytes the call wrote, zeros included, from bytes it left
// alone.
const uint8_t UNTOUCHED_BYTE = 0xA5;

std::string machine_file(const char* machine, const char* rel) {
    return std::string(harness_machine_path(machine)) + "\\" + rel;
}

// Zero in both halves stands for an unknown base, the only state in which a read stores the one it
// is told. hw_shared outlives each test, so tests clear it first to see the learning happen and
// again at the end to leave nothing for the next one.
void forget_pcie_base() {
    hw_shared.pcie_config_base[0] = 0;
    hw_shared.pcie_config_base[1] = 0;
}

// ---- PCI ---------------------------------------------------------------------

void test_walk_restarts_and_ends() {
    ok(harness_use_machine(harness_machine_path("p8010-pci-t430-smbios-surface-rsmb")), "machine loads");
    PciInfo info;
    unsigned n = 0;
    // The position of the walk is kept between calls and not in the record, so the loop can hand
    // in the same record each time.
    for (int32_t first = 1; GetPciInfo(&info, first); first = 0) ++n;
    ok_eq(n, 22u, "functions walked (the P8010 tree lists 22)");
    // This also wipes the last function's record, so the zeros expected after the restart must
    // have been written by that call.
    std::memset(&info, UNTOUCHED_BYTE, sizeof info);
    ok_eq(GetPciInfo(&info, 0), 0, "the walk stays at its end");
    {
        wtest::Context ctx("restart");
        ok_eq(GetPciInfo(&info, 1), 1, "first function");
        ok_eq(info.bus, 0, "bus");
        ok_eq(info.device, 0, "device");
        ok_eq(info.function, 0, "function");
        ok_eq(info.id, 0x80862A00u, "id (8086:2a00)");
    }
    // An unchanged request count shows that the null record is refused before the driver is asked
    // anything.
    unsigned before = harness_requests();
    ok_eq(GetPciInfo(nullptr, 1), 0, "null record");
    ok_eq(harness_requests(), before, "null record: requests sent");
    ok_eq(harness_open_handles(), 0, "handles left open");
}

// 00:1f.2 of the ASUS P6T6 listing: 8086:3a22 SATA AHCI, rev 00, subsystem
// 1043:82d4, interrupt line 0x0f, on the walk after 00:1f.0.
void test_walk_decodes_sata_function() {
    harness_use_machine(harness_machine_path("p6t6-pci-t430-smbios-surface-rsmb"));
    PciInfo info;
    bool found = false;
    // found is tested before the next call, so the matching record is still in info when the loop
    // ends and is not overwritten by the function after it.
    for (int32_t first = 1; !found && GetPciInfo(&info, first); first = 0)
        found = info.bus == 0 && info.device == 0x1F && info.function == 2;
    if (!ok(found, "00:1f.2 is on the walk")) return;
    wtest::Context ctx("00:1f.2");
    ok_eq(info.id, 0x80863A22u, "id");
    ok_eq(info.vendor_id, 0x8086, "vendor");
    ok_eq(info.device_id, 0x3A22, "device");
    // Base class 01 is mass storage, subclass 06 is SATA and interface 01 is AHCI.
    ok_eq(info.class_code, 0x010601u, "class");
    ok_eq(info.subsystem_vendor_id, 0x1043, "subsystem vendor");
    ok_eq(info.subsystem_id, 0x82D4, "subsystem");
    ok_eq(info.revision, 0x00, "revision");
    ok_eq(info.interrupt_line, 0x0F, "interrupt line");
    ok_fill(info.zero, sizeof info.zero, 0, "padding bytes");
}

// Reads of the conventional 256-byte space, compared with the machine's own file: a full read, one
// that runs over the end, one from the middle, and those that must fail.
void test_read_config_space() {
    harness_use_machine(harness_machine_path("p6t6-pci-t430-smbios-surface-rsmb"));
    Bytes cfg = scratch::read_file(machine_file("p6t6-pci-t430-smbios-surface-rsmb", "pci\\00-1F-3.cfg"));
    if (!ok_eq(cfg.size(), 256u, "size of the SMBus function's configuration file")) return;

    uint8_t out[256];
    std::memset(out, UNTOUCHED_BYTE, sizeof out);
    ok_eq(ReadPciBusData(0, 0x1F, 3, 0, out, 0), 1, "count 0 reads the whole space");
    ok_bytes(out, cfg.data(), 256, "all 256 bytes as listed");

    std::memset(out, UNTOUCHED_BYTE, sizeof out);
    // The request runs to 260, past the end at 256. Only 256 - 250 = 6 bytes exist, the other 4 of
    // the 10 come back as zeros, and out[10] shows that the call stops at the count.
    ok_eq(ReadPciBusData(0, 0x1F, 3, 250, out, 10), 1, "offset 250 count 10");
    ok_bytes(out, cfg.data() + 250, 6, "bytes 250 to 255");
    ok_fill(out + 6, 4, 0, "then four zeros");
    ok_eq(out[10], UNTOUCHED_BYTE, "and nothing more");

    ok_eq(ReadPciBusData(0, 0x1F, 3, 0x2C, out, 4), 1, "offset 0x2c count 4");
    // Configuration space is little-endian, so 0x1043 is stored as 43 10. The other two of the
    // four bytes read are not compared.
    const uint8_t subsystem_vendor[2] = {0x43, 0x10};
    ok_bytes(out, subsystem_vendor, 2, "subsystem vendor 1043 at 0x2c");

    std::memset(out, UNTOUCHED_BYTE, sizeof out);
    ok_eq(ReadPciBusData(0, 0x05, 0, 0, out, 0), 0, "a missing function");
    ok_fill(out, sizeof out, UNTOUCHED_BYTE, "a missing function: the output");
    ok_eq(ReadPciBusData(0, 0x1F, 3, 0, nullptr, 0), 0, "null output");
    ok_eq(harness_open_handles(), 0, "handles left open");
}

// The extended read has a side effect besides its output: it can store the PCI Express base in
// hw_shared. Both are checked here, for a function with 4096 bytes and for one with 256.
void test_read_express_space() {
    harness_use_machine(harness_machine_path("p6t6-pci-t430-smbios-surface-rsmb"));
    Bytes cfg = scratch::read_file(machine_file("p6t6-pci-t430-smbios-surface-rsmb", "pci\\00-00-0.cfg"));
    if (!ok_eq(cfg.size(), 4096u, "size of the host bridge's configuration file")) return;
    static uint8_t out[4096];
    uint16_t length = 0;

    // Without this, a base left by an earlier test would be kept and the checks for learning would
    // prove nothing.
    forget_pcie_base();
    ok_eq(ReadPciBusDataEx(0, 0, 0, out, &length), 1, "extended read");
    // 4104 - 4096 = 8 bytes of the answer are not configuration data, and the length handed back
    // must leave them out.
    ok_eq(length, 4096, "length (the answer carried 4104 bytes)");
    ok_bytes(out, cfg.data(), 4096, "the whole space as listed");
    ok_eq(hw_shared.pcie_config_base[0], MACHINE_PCIE_BASE, "the unknown base is learnt: low");
    ok_eq(hw_shared.pcie_config_base[1], 0, "the unknown base is learnt: high");

    // Both halves differ from what the machine reports (0xE0000000 and 0), so an overwrite of
    // either one would show.
    hw_shared.pcie_config_base[0] = 0xD0000000u;
    hw_shared.pcie_config_base[1] = 0x1;
    ok_eq(ReadPciBusDataEx(0, 0, 0, out, &length), 1, "extended read with a known base");
    ok_eq(hw_shared.pcie_config_base[0], 0xD0000000u, "a known base is kept: low");
    ok_eq(hw_shared.pcie_config_base[1], 0x1, "a known base is kept: high");

    ok_eq(ReadPciBusDataEx(0, 0x1F, 2, out, &length), 1, "a conventional function");
    ok_eq(length, 256, "a conventional function: length");
    // A value no read returns, to show that a missing function sets the length to 0. That differs
    // from having no device at all, where the length is left untouched.
    length = 77;
    ok_eq(ReadPciBusDataEx(0, 0x05, 0, out, &length), 0, "a missing function");
    ok_eq(length, 0, "a missing function: length");
    ok_eq(ReadPciBusDataEx(0, 0, 0, out, nullptr), 0, "null length");
    ok_eq(harness_open_handles(), 0, "handles left open");
    forget_pcie_base();
}

// ---- SPD and turbo memory --------------------------------------------------------

// The SMBus access as the driver holds it: a raw SPD read only works while open.
bool smbus_is_open() {
    // Asks the driver directly instead of through ReadSPD, on a handle of its own that it closes
    // again. Use it only on a machine that has spd-a.bin: a failed read counts as closed, whatever
    // the reason for the failure.
    HANDLE device = open_device();
    SmbusRecord r;
    std::memset(&r, 0, sizeof r);
    uint8_t spd[HWDRV_SPD_SIZE];
    DWORD got = 0;
    BOOL ok = device_request(device, IOCTL_HWDRV_SPD_READ_A, &r, sizeof r, spd, sizeof spd, &got);
    close_device(device);
    return ok && got > 0;
}

// Sends the access request by itself, to put the driver in a known state around a ReadSPD call.
// The result is not checked here; smbus_is_open shows the state.
void set_smbus(uint8_t open) {
    HANDLE device = open_device();
    SmbusRecord r;
    std::memset(&r, 0, sizeof r);
    r.open = open;
    DWORD got = 0;
    device_request(device, IOCTL_HWDRV_SMBUS_ACCESS, &r, sizeof r, &r, sizeof r, &got);
    close_device(device);
}

// ReadSPD takes up to three steps: open the SMBus access, read, and close it again. The checks
// cover the choice between the two reads, the base learnt on the way, and leaving the access as it
// was found.
void test_read_spd() {
    harness_use_machine(harness_machine_path("p6t6-pci-t430-smbios-surface-rsmb"));
    Bytes a = scratch::read_file(machine_file("p6t6-pci-t430-smbios-surface-rsmb", "spd-a.bin"));
    Bytes b = scratch::read_file(machine_file("p6t6-pci-t430-smbios-surface-rsmb", "spd-b.bin"));
    bool files = ok_eq(a.size(), 257u, "size of spd-a.bin");
    // files stands last so that the second size is checked and reported even when the first was
    // wrong.
    files = ok_eq(b.size(), 257u, "size of spd-b.bin") && files;
    if (!files) return;
    // Were the two files equal, the checks below could not tell which of the two reads a variant
    // had used.
    ok(a != b, "the two SPD answers differ");
    uint8_t out[257];

    forget_pcie_base();
    ok_eq(ReadSPD(out, 1), 1, "variant non-zero");
    ok_bytes(out, a.data(), 257, "variant non-zero: the first read's bytes");
    ok(!smbus_is_open(), "the access opened for the read is closed again");
    ok_eq(hw_shared.pcie_config_base[0], MACHINE_PCIE_BASE, "base learnt from the SMBus answer");
    ok_eq(ReadSPD(out, 0), 1, "variant zero");
    ok_bytes(out, b.data(), 257, "variant zero: the second read's bytes");

    // ReadSPD may close only an access that it opened itself; another user of the driver could
    // still need this one.
    set_smbus(1);
    ok_eq(ReadSPD(out, 0), 1, "read with the access already open");
    ok(smbus_is_open(), "an access that was open before stays open");
    // ReadSPD leaves this access open, as just checked, so the test has to close what it opened.
    set_smbus(0);

    ok_eq(ReadSPD(nullptr, 1), 0, "null output");
    ok_eq(harness_open_handles(), 0, "handles left open");
    forget_pcie_base();

    // SMBus present, SPD bytes not: the read fails and the access still closes.
    scratch::Machine m("spd-missing");
    m.put("smbus.bin", Bytes(8, 0));
    harness_use_machine(m.path());
    ok_eq(ReadSPD(out, 1), 0, "a failed SPD read");
    ok_eq(harness_last_request(), IOCTL_HWDRV_SMBUS_ACCESS, "the request after it (the closing access)");
    // Loading the machine starts the count afresh, so these are the requests of the one failed
    // call.
    ok_eq(harness_requests(), 3u, "requests: open, read, close");
}

void test_turbo_memory() {
    harness_use_machine(harness_machine_path("p6t6-pci-t430-smbios-surface-rsmb"));
    uint32_t size = 0;
    ok_eq(GetTurboMemorySize(&size), 1, "turbo memory");
    ok_eq(size, 1024u, "turbo.bin's size");
    ok_eq(GetTurboMemorySize(nullptr), 0, "null size");
    // A machine with no files in it, so there is no turbo.bin to answer from.
    scratch::Machine m("no-turbo");
    harness_use_machine(m.path());
    size = 5;
    ok_eq(GetTurboMemorySize(&size), 0, "no turbo memory");
}

// ---- memory ------------------------------------------------------------------------

// dmidecode --from-dump of vectors/smbios/dmidecode.bin (the machines' BIOS area):
// two type-17 devices of 4 GB, ChannelA-DIMM0 / BANK 0 and ChannelB-DIMM0 / BANK 2.
void test_memory_from_devices() {
    harness_use_machine(harness_machine_path("p6t6-pci-t430-smbios-surface-rsmb"));
    MemoryInfo mem;
    // With the record full of the pattern, the zero size and empty name expected in the unused
    // slot 2 must come from the call.
    std::memset(&mem, UNTOUCHED_BYTE, sizeof mem);
    ok_eq(GetMemoryInfo(&mem), 1, "memory info");
    ok_eq(mem.slot_count, 2u, "slots");
    ok_eq(mem.slot_mb[0], 4096u, "slot 0 size");
    ok_eq(mem.slot_mb[1], 4096u, "slot 1 size");
    ok_eq(mem.total_mb, 8192u, "total");
    ok_str(mem.slot_name[0], "ChannelA-DIMM0", "slot 0 name");
    ok_str(mem.slot_name[1], "ChannelB-DIMM0", "slot 1 name");
    ok_str(mem.bank_name[0], "BANK 0", "slot 0 bank");
    ok_str(mem.bank_name[1], "BANK 2", "slot 1 bank");
    ok_eq(mem.slot_mb[2], 0u, "unused slot 2 size");
    ok_str(mem.slot_name[2], "", "unused slot 2 name");
    ok_eq(GetMemoryInfo(nullptr), 0, "null record");
}

// No anchor in the BIOS area: the table comes through the firmware-table
// interface ('RSMB' of vectors/smbios/rsmb-jeffgerlap-3.2.0.bin). dmidecode
// of that table: two type-17 devices of 8 GB, DIMM 0 in P0 CHANNEL A and B.
void test_memory_from_firmware_table() {
    const char* machine = harness_machine_path("firmware-only");
    harness_use_machine(machine);
    // The attached table belongs to the harness and not to the test. It is taken away again at the
    // end, or later tests that expect no SMBIOS would find this one.
    harness_attach_firmware(machine);
    MemoryInfo mem;
    ok_eq(GetMemoryInfo(&mem), 1, "memory info through 'RSMB'");
    ok_eq(mem.slot_count, 2u, "slots");
    ok_eq(mem.slot_mb[0], 8192u, "slot 0 size");
    ok_eq(mem.slot_mb[1], 8192u, "slot 1 size");
    ok_eq(mem.total_mb, 16384u, "total");
    ok_str(mem.slot_name[0], "DIMM 0", "slot 0 name");
    ok_str(mem.bank_name[0], "P0 CHANNEL A", "slot 0 bank");
    ok_str(mem.bank_name[1], "P0 CHANNEL B", "slot 1 bank");
    harness_attach_firmware(nullptr);
}

// The fixed part of an SMBIOS type 17 structure, 0x1B = 27 bytes long. Size is in megabytes, or in
// kilobytes when bit 15 is set. Locators are numbers counted from 1 into the strings that follow,
// so a caller has to add exactly two strings, device locator first.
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

// Drives each limit of the record with one table: a size in kilobytes, names longer than their
// fields, and more devices than slots.
void test_memory_device_limits() {
    Bytes table;
    const std::string long_locator(60, 'L');
    // 0x8000 | 512 means 512 KB. The device still takes slot 0 but adds nothing to the total.
    scratch::add_structure(table, memory_device(0x100, 0x8000 | 512), {"KB-DIMM", "BANK-WITH-A-LONG-NAME"});
    scratch::add_structure(table, memory_device(0x101, 2048), {long_locator, "B1"});
    // Sixteen more devices make 18. Slots 0 and 1 are taken, so only 14 of these fit, and the
    // total is 2048 + 14 * 1024 = 16384 MB; the last two must not be added.
    for (uint16_t i = 2; i < 18; ++i) scratch::add_structure(table, memory_device(0x100 + i, 1024), {"D", "B"});
    // Type 127 marks the end of an SMBIOS table. It counts as a structure too, hence 19 for 18
    // devices below.
    scratch::add_structure(table, Bytes{127, 4, 0xFF, 0xFF}, {});
    scratch::Machine m("memory-devices");
    m.put("mem\\000F0000.bin", scratch::bios_area_with(table, 19));
    harness_use_machine(m.path());

    MemoryInfo mem;
    ok_eq(GetMemoryInfo(&mem), 1, "memory info");
    ok_eq(mem.slot_count, 16u, "slots of 18 devices (at most 16)");
    ok_eq(mem.slot_mb[0], 0u, "size 0x8000 or more (kilobytes) counts 0 MB");
    ok_eq(mem.slot_mb[1], 2048u, "slot 1 size");
    ok_eq(mem.total_mb, 2048u + 14 * 1024, "total");
    ok_str(mem.bank_name[0], "BANK-WITH-A-LON", "bank name cut to 15 characters");
    ok_str(mem.slot_name[1], std::string(31, 'L'), "a long locator cut to the 31 characters that fit");
}

// An SMBIOS type 6 structure of 12 bytes, the older description of a memory module. Byte 5 names
// the banks and byte 9 the installed size; the socket's name is string 1, which the caller adds.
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
    // Each half of the bank byte names one bank, with F for none: 01 gives banks 0 and 1, F2 gives
    // bank 2 alone. The low seven bits of the installed byte are a power of two in megabytes: 0x09
    // gives 2^9 = 512, and 0x8A without bit 7 is 0x0A, 2^10 = 1024. 0x7D and 0x7F are codes, not
    // exponents, and must count as 0.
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
    // The table holds no type 17 structure, which is what makes GetMemoryInfo take its slots from
    // the modules.
    Bytes table;
    uint16_t handle = 0x40;
    for (const Case& c : cases) scratch::add_structure(table, memory_module(handle++, c.bank, c.installed), {"SOCKET"});
    scratch::Machine m("memory-modules");
    m.put("mem\\000F0000.bin", scratch::bios_area_with(table, 4, 0x21));
    harness_use_machine(m.path());

    MemoryInfo mem;
    ok_eq(GetMemoryInfo(&mem), 1, "memory info");
    ok_eq(mem.slot_count, 4u, "slots of four modules");
    for (unsigned i = 0; i < 4; ++i) {
        wtest::Context ctx("module %u (bank %02X, installed %02X)", i, cases[i].bank, cases[i].installed);
        ok_str(mem.bank_name[i], cases[i].bank_name, "bank name");
        ok_eq(mem.slot_mb[i], cases[i].mb, "size in MB");
    }
    // 512 + 1024; the two modules without a size still take slots but add nothing.
    ok_eq(mem.total_mb, 1536u, "total");
    ok_str(mem.slot_name[0], "SOCKET", "slot 0 name");
}

void test_memory_without_smbios() {
    // Both sources of an SMBIOS table have to go, the driver's BIOS area and the firmware
    // interface, before the fallback is reached.
    harness_no_device();
    harness_attach_firmware(nullptr);
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    GlobalMemoryStatusEx(&status);
    uint64_t mb = status.ullTotalPhys / 1048576;
    MemoryInfo mem;
    ok_eq(GetMemoryInfo(&mem), 1, "fallback to the operating system");
    ok_eq(mem.slot_count, 0u, "slots");
    ok_eq(mem.total_mb % 256, 0u, "total modulo 256 MB");
    // The bound allows a full 256 MB extra because an exact multiple also moves up: 8192 MB
    // becomes 8448.
    ok(mem.total_mb > mb && mem.total_mb <= mb + 256, "%u MB physical rounded up to %u MB", static_cast<unsigned>(mb),
       mem.total_mb);
}

// ---- processor ---------------------------------------------------------------------

void test_cpu_record() {
    // No machine is chosen here: the record describes the processor the test runs on, so the
    // checks test its form and its agreement with the raw signature, not fixed values.
    CpuInfo cpu;
    // A priority other than the default, so that a call which merely set the thread back to normal
    // would be caught.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    int tries = 0;
    ok_eq(cpu_type_measured(GetCpuType, &cpu, &tries), 1, "cpu type");
    ok_eq(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_BELOW_NORMAL, "the caller's priority, restored");
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
    ok_eq(std::strlen(cpu.vendor), 12u, "vendor length ('%s')", cpu.vendor);
    // The family is bits 8 to 11 of the signature and the stepping bits 0 to 3: 000006F6 gives 6
    // and 6. The extended family bits are not added in.
    ok_eq(cpu.family, (cpu.leaf1[0] >> 8) & 0xF, "family, from the signature %08X", cpu.leaf1[0]);
    ok_eq(cpu.stepping, cpu.leaf1[0] & 0xF, "stepping, from the signature %08X", cpu.leaf1[0]);
    bool printable = cpu.brand[0] != ' ';
    // Brand text may hold only characters from space to tilde; the fake processor further down
    // shows a byte outside that range coming back as an asterisk.
    for (const char* p = cpu.brand; *p; ++p) printable = printable && *p >= 0x20 && *p <= 0x7E;
    ok(cpu.brand[0] != 0, "a brand");
    ok(printable, "brand '%s': printable, no leading space", cpu.brand);
    ok(cpu.clock > 0, "clock measured: %u (in %d of at most %d calls)", cpu.clock, tries, CPU_CLOCK_TRIES);
    ok_eq(GetCpuType(nullptr), 0, "null record");
}

// A processor as CPUID describes it, for the name rules a real one does not reach.
struct FakeCpu {
    uint32_t max_leaf;
    const char* vendor;  // 12 characters
    uint32_t leaf1_ebx;
    uint32_t max_extended;
    const char* brand;  // leaves 0x80000002-4, when max_extended reaches them
};
// fake_cpuid takes no context argument, so it finds its processor here. The pointer has to refer
// to a living FakeCpu for as long as fake_cpuid is installed.
const FakeCpu* fake_cpu;

// Answers in the order EAX, EBX, ECX, EDX. The registers are cleared first, so a leaf that is not
// handled, or lies above the processor's maximum, reads as zeros.
void fake_cpuid(uint32_t leaf, uint32_t regs[4]) {
    std::memset(regs, 0, 4 * sizeof regs[0]);
    const FakeCpu& c = *fake_cpu;
    if (leaf == 0) {
        regs[0] = c.max_leaf;
        // CPUID spells the vendor in EBX, EDX, ECX order: "Genu", "ineI", "ntel". That is why
        // regs[3] is filled before regs[2].
        std::memcpy(&regs[1], c.vendor, 4);      // EBX
        std::memcpy(&regs[3], c.vendor + 4, 4);  // EDX
        std::memcpy(&regs[2], c.vendor + 8, 4);  // ECX
    } else if (leaf == 1 && c.max_leaf >= 1) {
        regs[0] = 0x000006F6;  // family 6, model 15, stepping 6
        regs[1] = c.leaf1_ebx;
        regs[3] = 0x10;  // time-stamp counter
    } else if (leaf == 2 && c.max_leaf >= 2) {
        regs[0] = 0x05B0B101;
    } else if (leaf == 0x80000000u) {
        regs[0] = c.max_extended;
    } else if (leaf >= 0x80000002u && leaf <= 0x80000004u && c.max_extended >= leaf) {
        // The brand is 48 bytes, padded with zeros and handed out 16 at a time: leaf 0x80000003
        // returns bytes 16 to 31. A FakeCpu whose max_extended reaches these leaves must have a
        // brand, since strlen is called on it.
        char text[48] = {};
        std::memcpy(text, c.brand, std::min<size_t>(std::strlen(c.brand), 48));
        std::memcpy(regs, text + 16 * (leaf - 0x80000002u), 16);
    }
}

// dmidecode --from-dump of the machines' SMBIOS: the type-4 version.
const char SMBIOS_PROCESSOR_TEXT[] = "Intel(R) Core(TM) i5-3320M CPU @ 2.60GHz";

// The cases follow the order in which a name is looked for: the brand leaves, then for
// GenuineIntel the table by brand index, then the SMBIOS processor text, and last the words "not
// supported".
void test_cpu_names() {
    struct Case {
        const char* what;
        FakeCpu cpu;
        bool smbios;
        const char* brand;
        uint8_t index;
    } const cases[] = {
        {"brand table", {2, "GenuineIntel", 0x00000002, 0x80000000u, nullptr}, true, "Intel(R) Pentium(R)III", 2},
        {"index not in the table", {2, "GenuineIntel", 0x00000005, 0, nullptr}, true, SMBIOS_PROCESSOR_TEXT, 5},
        {"other vendor", {2, "AuthenticAMD", 0x00000002, 0x80000001u, nullptr}, true, SMBIOS_PROCESSOR_TEXT, 0},
        {"no SMBIOS either", {2, "GenuineIntel", 0x00000005, 0, nullptr}, false, "not supported", 5},
        {"brand leaves", {2, "GenuineIntel", 0x0000000E, 0x80000004u, "   Genuine\x7F CPU"}, true, "Genuine* CPU", 14},
    };
    for (const Case& c : cases) {
        fake_cpu = &c.cpu;
        use_cpuid(fake_cpuid);
        if (c.smbios) {
            // Each case sets up its SMBIOS source itself, because the machine chosen by the case
            // before would otherwise still answer.
            harness_use_machine(harness_machine_path("p6t6-pci-t430-smbios-surface-rsmb"));
        } else {
            harness_no_device();
            harness_attach_firmware(nullptr);
        }
        wtest::Context ctx("%s", c.what);
        CpuInfo cpu;
        ok_eq(GetCpuType(&cpu), 1, "cpu type");
        ok_str(cpu.brand, c.brand, "brand");
        ok_eq(cpu.brand_index, c.index, "brand index");
        ok_str(cpu.vendor, c.cpu.vendor, "vendor");
        ok_eq(cpu.family, 6, "family");
        ok_eq(cpu.model, 15, "model");
        ok_eq(cpu.stepping, 6, "stepping");
    }

    const FakeCpu one_leaf = {1, "GenuineIntel", 0x00000001, 0, nullptr};
    fake_cpu = &one_leaf;
    CpuInfo cpu;
    ok_eq(GetCpuType(&cpu), 1, "maximum leaf 1");
    // cpu is not cleared before the call, so GetCpuType itself has to zero the leaf it may not ask
    // for.
    ok_eq(cpu.leaf2[0], 0u, "maximum leaf 1: leaf 2 left zero");
    ok_eq(cpu.leaf1[0], 0x6F6u, "maximum leaf 1: leaf 1");
    const FakeCpu no_leaf = {0, "GenuineIntel", 0, 0, nullptr};
    // With a maximum leaf of 0 there is no signature to read, and the whole call has to fail.
    fake_cpu = &no_leaf;
    ok_eq(GetCpuType(&cpu), 0, "without CPUID leaf 1");
    // fake_cpu still points at the local no_leaf, so the fake must be taken out of use before this
    // function returns.
    use_cpuid(nullptr);
}

// ---- without the service ---------------------------------------------------------------

void test_without_device() {
    // Outputs hold the pattern before each call, since a device that doesn't open has to leave
    // them as they were.
    harness_no_device();
    PciInfo info;
    std::memset(&info, UNTOUCHED_BYTE, sizeof info);
    ok_eq(GetPciInfo(&info, 1), 0, "GetPciInfo");
    ok_fill(&info, sizeof info, UNTOUCHED_BYTE, "GetPciInfo: the record");
    uint8_t out[4096];
    std::memset(out, UNTOUCHED_BYTE, sizeof out);
    ok_eq(ReadPciBusData(0, 0, 0, 0, out, 0), 0, "ReadPciBusData");
    ok_fill(out, 256, UNTOUCHED_BYTE, "ReadPciBusData: the output");
    uint16_t length = 0xA5A5;
    ok_eq(ReadPciBusDataEx(0, 0, 0, out, &length), 0, "ReadPciBusDataEx");
    // Left alone here, whereas a missing function on a working device sets the length to 0.
    ok_eq(length, 0xA5A5, "ReadPciBusDataEx: the length");
    ok_fill(out, sizeof out, UNTOUCHED_BYTE, "ReadPciBusDataEx: the output");
    ok_eq(ReadSPD(out, 1), 0, "ReadSPD");
    ok_fill(out, 257, UNTOUCHED_BYTE, "ReadSPD: the output");
    uint32_t size = 0xA5A5A5A5u;
    ok_eq(GetTurboMemorySize(&size), 0, "GetTurboMemorySize");
    ok_eq(size, 0xA5A5A5A5u, "GetTurboMemorySize: the size");
    ok_eq(harness_requests(), 0u, "requests reaching a device that did not open");
}
}  // namespace

// The result becomes the exit code: 2 when the machine doesn't load, otherwise 0, even if the walk
// yields no function and nothing is printed.
static int print_walk(const char* machine) {
    if (!harness_use_machine(harness_machine_path(machine))) return 2;
    PciInfo p;
    for (int32_t first = 1; GetPciInfo(&p, first); first = 0)
        std::printf("%02x:%02x.%x %04x:%04x %08x class=%06x sub=%04x:%04x rev=%02x irq=%02x\n", p.bus, p.device,
                    p.function, p.vendor_id, p.device_id, p.id, p.class_code, p.subsystem_vendor_id, p.subsystem_id,
                    p.revision, p.interrupt_line);
    return 0;
}

// Exits with 2 and prints nothing when no record could be had. The lines are plain key=value text,
// so changing a key or a number's base breaks whatever reads them.
static int print_cpu() {
    CpuInfo c;
    if (!cpu_type_measured(GetCpuType, &c)) return 2;
    std::printf(
        "signature=%08x\nvendor=%s\nbrand=%s\ntype=%u\nfamily=%u\nmodel=%u\nstepping=%u\n"
        "brand_index=%u\nprocessors=%u\nclock=%u\nleaf2=%08x\n",
        c.leaf1[0], c.vendor, c.brand, c.processor_type, c.family, c.model, c.stepping, c.brand_index, c.processors,
        c.clock, c.leaf2[0]);
    return 0;
}

// A mode is taken only with its exact number of arguments; anything else, such as "walk" without a
// name, runs the checks. These share one process, with hw_shared, the chosen machine and the
// attached firmware carried from test to test, so a new test has to set up what it needs and undo
// what it changes.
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
