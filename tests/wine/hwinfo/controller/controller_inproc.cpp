// IDE, AHCI and RAID controller access in-process: the SATA controllers of
// the real-data machines with real drives behind them, and small machines
// for the rules the real ones do not reach.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "controller.h"
#include "harness.h"
#include "scratch_machine.h"
#include "vxhwapi.h"
#include "wtest.h"

namespace {
using scratch::Bytes;

// Not zero, so a call that merely clears the record is caught as well as one that fills it.
const uint8_t UNTOUCHED_BYTE = 0xA5;
// The ATA vectors folder (a Windows path ending in a separator).
std::string vectors_dir() {
    const char* v = std::getenv("VX_ATA_VECTORS");
    return v ? std::string(v) : std::string();
}

Bytes vector_file(const char* name) {
    // Joined without a separator, which is why the folder in VX_ATA_VECTORS has to end in one.
    return scratch::read_file(vectors_dir() + name);
}

std::string machine_file(const char* machine, const char* rel) {
    // harness_machine_path returns a static buffer that its next call overwrites; the std::string
    // made here keeps its own copy.
    return std::string(harness_machine_path(machine)) + "\\" + rel;
}

// A request record with only the IDs set: channel 0, drive 0 and no bases. Mode 1 fills the bases
// in, and mode 0 then works from them.
IdeRaidInfo controller(uint16_t vendor, uint16_t device) {
    IdeRaidInfo r;
    std::memset(&r, 0, sizeof r);
    r.vendor_id = vendor;
    r.device_id = device;
    return r;
}

// ---- mode 1 -------------------------------------------------------------------

// BARs and command word of the SATA functions as their lspci listings show:
// ASUS P6T6 00:1f.2 8086:3a22 "10: 01 9c 00 00 81 98 00 00 01 98 00 00 81 94 ...",
// BAR5 f9efc000, command 0407; Fujitsu P8010 00:1f.2 8086:2829, BAR0-3
// 1819 180d 1811 1809, BAR5 fc704000, command 0407.
void test_find_sata_controllers() {
    // Mode 1 has to strip the flag bits from the I/O BARs: 0x1819 is expected as 0x1818 and 0x9C01
    // as 0x9C00. Command 0407 has I/O space (bit 0) and memory space (bit 1) both on, so the four
    // I/O bases and the AHCI base are all expected.
    struct Case {
        const char* machine;
        uint16_t device;
        uint16_t io[4];
        uint32_t ahci;
    } const cases[] = {
        {"p6t6-pci-t430-smbios-surface-rsmb", 0x3A22, {0x9C00, 0x9880, 0x9800, 0x9480}, 0xF9EFC000u},
        {"p8010-pci-t430-smbios-surface-rsmb", 0x2829, {0x1818, 0x180C, 0x1810, 0x1808}, 0xFC704000u},
    };
    for (const Case& c : cases) {
        wtest::Context ctx("%s", c.machine);
        harness_use_machine(harness_machine_path(c.machine));
        IdeRaidInfo r = controller(0x8086, c.device);
        r.memory_base[0] = r.memory_base[1] = 0x1234;  // cleared by the call
        ok_eq(GetIdeRaidInfo(&r, 1), 1, "controller found");
        for (int i = 0; i < 4; ++i) ok_eq(r.io_base[i], c.io[i], "I/O base %d", i);
        ok_eq(r.ahci_base, c.ahci, "AHCI base");
        ok_eq(r.memory_base[0], 0, "memory base 0");
        ok_eq(r.memory_base[1], 0, "memory base 1");
        ok_eq(harness_open_handles(), 0, "handles left open");
    }

    harness_use_machine(harness_machine_path("p6t6-pci-t430-smbios-surface-rsmb"));
    IdeRaidInfo r = controller(0x8086, 0xFFFF);
    // Values planted to show that mode 1 clears the bases even when it finds no controller.
    r.io_base[0] = 0x170;
    r.ahci_base = 0x1000;
    ok_eq(GetIdeRaidInfo(&r, 1), 0, "IDs not on the machine");
    ok_eq(r.io_base[0], 0, "IDs not on the machine: I/O base cleared");
    ok_eq(r.ahci_base, 0, "IDs not on the machine: AHCI base cleared");
    r = controller(0x8086, 0x3A30);  // the SMBus function: not a storage class
    ok_eq(GetIdeRaidInfo(&r, 1), 0, "matching IDs of a non-storage function");
    ok_eq(GetIdeRaidInfo(nullptr, 1), 0, "null record, mode 1");
    ok_eq(GetIdeRaidInfo(nullptr, 0), 0, "null record, mode 0");
    // These IDs are on the machine, so the 0 can only come from the mode.
    r = controller(0x8086, 0x3A22);
    ok_eq(GetIdeRaidInfo(&r, 7), 0, "unknown mode");
}

// Two functions share the same IDs. The first has a memory BAR (0xFEB00000, bit 0 clear) among its
// first four and must be passed over without ending the search. The second has four I/O BARs but
// command 0005, where bit 1 is clear, so its I/O bases are taken and its BAR5 is not.
void test_find_skips_memory_bar_and_needs_memory_enable() {
    scratch::Machine m("raid-bars");
    const uint32_t mixed[6] = {0x1F01, 0xFEB00000, 0x1F81, 0x1F41, 0, 0xFEB10000};
    const uint32_t io[6] = {0x2001, 0x2081, 0x2101, 0x2181, 0, 0xFEB20000};
    m.put_function(0, 0x1F, 2, 0x8086, 0x2922, 0x010400, mixed, 0x0007);
    m.put_function(0, 0x1F, 5, 0x8086, 0x2922, 0x010400, io, 0x0005);  // memory space off
    harness_use_machine(m.path());
    IdeRaidInfo r = controller(0x8086, 0x2922);
    ok_eq(GetIdeRaidInfo(&r, 1), 1, "the second function with the same IDs is taken");
    const uint16_t all_io[4] = {0x2000, 0x2080, 0x2100, 0x2180};
    for (int i = 0; i < 4; ++i) ok_eq(r.io_base[i], all_io[i], "I/O base %d of the all-I/O function", i);
    ok_eq(r.ahci_base, 0, "BAR5 is not taken while memory space is off");
}

// ---- mode 0 ----------------------------------------------------------------------

struct Drive {
    const char* model;
    const char* firmware;
    const char* serial;  // as hdparm --Istdin decodes the vector
    uint8_t supported;
};

// The drives the machine generator puts on the P6T6 tree's AHCI ports 0-2.
const Drive P6T6_DRIVES[] = {
    {"SAMSUNG HD501LJ", "CR100-12", "S0MUJ1NQ110060", 2},
    {"WDC WD5000AAKS-00TMA0", "12.01C01", "WD-WCAPW0493929", 2},
    {"INTEL SSDSA2CW120G3", "4PC10302", "CVPR109301UZ120LGN", 2},
};

// current: the link speed code the driver leaves in byte 511 (the port's
// status register on AHCI, unknown on I/O ports).
void check_drive(const IdeRaidInfo& r, const Drive& d, uint8_t current) {
    ok_str(r.model, d.model, "model");
    ok_str(r.firmware, d.firmware, "firmware");
    ok_str(r.serial, d.serial, "serial");
    ok_eq(r.supported_speed, d.supported, "supported speed");
    ok_eq(r.current_speed, current, "current speed");
    ok_eq(r.device_type, 0, "device type (0: a disk)");
}

void test_identify_through_ahci() {
    harness_use_machine(harness_machine_path("p6t6-pci-t430-smbios-surface-rsmb"));
    IdeRaidInfo found = controller(0x8086, 0x3A22);
    ok_eq(GetIdeRaidInfo(&found, 1), 1, "controller found");
    for (unsigned port = 0; port < 3; ++port) {
        wtest::Context ctx("AHCI port %u", port);
        // Each port starts from a fresh copy of the mode 1 result, so strings left by the port
        // before cannot satisfy the checks.
        IdeRaidInfo r = found;
        // AHCI ports are addressed as channel * 2 + drive: port 2 is channel 1, drive 0.
        r.channel = static_cast<uint8_t>(port / 2);
        r.drive = static_cast<uint8_t>(port % 2);
        ok_eq(GetIdeRaidInfo(&r, 0), 1, "identified");
        // Port 1 links at speed 1 although its drive supports 2, so a current speed merely copied
        // from the supported one would fail here.
        const uint8_t generator_speed[] = {2, 1, 2};
        check_drive(r, P6T6_DRIVES[port], generator_speed[port]);
        ok_eq(harness_last_request(), IOCTL_HWDRV_AHCI_IDENTIFY, "last request");
    }
    {
        wtest::Context ctx("P8010 tree port 0");
        harness_use_machine(harness_machine_path("p8010-pci-t430-smbios-surface-rsmb"));
        IdeRaidInfo notebook = controller(0x8086, 0x2829);
        ok_eq(GetIdeRaidInfo(&notebook, 1), 1, "controller found");
        // The same record goes through both modes: the AHCI base found by mode 1 is what mode 0
        // uses, with channel and drive still 0 for port 0.
        ok_eq(GetIdeRaidInfo(&notebook, 0), 1, "identified");
        const Drive fujitsu = {"FUJITSU MHY2250BH", "0085000B", "K432T81269H2", 1};
        check_drive(notebook, fujitsu, 1);
    }

    // The P8010 block switched machines, and the AHCI base in found belongs to the P6T6, so that
    // machine has to be loaded again.
    harness_use_machine(harness_machine_path("p6t6-pci-t430-smbios-surface-rsmb"));
    IdeRaidInfo empty = found;
    empty.channel = 1;
    empty.drive = 1;  // port 3: nothing attached
    // Old strings are planted because a failed identify must empty them rather than leave another
    // drive's data in the record.
    std::strcpy(empty.model, "OLD");
    std::strcpy(empty.serial, "OLD");
    ok_eq(GetIdeRaidInfo(&empty, 0), 0, "an empty port");
    ok_str(empty.model, "", "an empty port: model emptied");
    ok_str(empty.serial, "", "an empty port: serial emptied");
    ok_eq(harness_open_handles(), 0, "handles left open");
}

void test_identify_through_ports() {
    harness_use_machine(harness_machine_path("p6t6-pci-t430-smbios-surface-rsmb"));
    IdeRaidInfo found = controller(0x8086, 0x3A22);
    GetIdeRaidInfo(&found, 1);
    // An AHCI base would take precedence over the I/O bases; with it at 0, mode 0 goes through the
    // ports, which the last request confirms.
    found.ahci_base = 0;  // the legacy channel: command block 9c00
    for (uint8_t drive = 0; drive < 2; ++drive) {
        wtest::Context ctx("port 9c00 %s", drive ? "slave" : "master");
        IdeRaidInfo r = found;
        r.drive = drive;
        ok_eq(GetIdeRaidInfo(&r, 0), 1, "identified");
        check_drive(r, P6T6_DRIVES[drive], 0);
        ok_eq(harness_last_request(), IOCTL_HWDRV_ATA_IDENTIFY, "last request");
    }
    IdeRaidInfo r = found;
    // Each channel takes two of the four bases, so channel 1 starts at io_base[2], here 9800.
    r.channel = 1;
    ok_eq(GetIdeRaidInfo(&r, 0), 0, "channel 1 (9800) has no drive");

    // The result alone cannot tell a refused record from a request that failed. The unchanged
    // count shows that the three calls below are turned down before anything is sent.
    unsigned before = harness_requests();
    r.channel = 2;
    ok_eq(GetIdeRaidInfo(&r, 0), 0, "channel 2 without AHCI");
    ok_eq(harness_requests(), before, "channel 2 without AHCI: requests sent");
    IdeRaidInfo bare = controller(0x8086, 0x3A22);
    ok_eq(GetIdeRaidInfo(&bare, 0), 0, "no I/O and no memory bases");
    ok_eq(harness_requests(), before, "no I/O and no memory bases: requests sent");
    // io_base[3] stays 0. Channel 0 does not start there, yet the record is refused: all four
    // bases are required.
    bare.io_base[0] = bare.io_base[1] = bare.io_base[2] = 0x1F0;  // one base missing
    ok_eq(GetIdeRaidInfo(&bare, 0), 0, "three of four bases");
    ok_eq(harness_requests(), before, "three of four bases: requests sent");
}

// The add-in controller 105A:3570 has its channels behind BAR3; a packet
// device answers on channel 1.
void test_memory_mapped_controller() {
    // Mode 1 is expected to derive both channel bases from BAR3: 0xFE000000 + 0x200 for channel 0
    // and + 0x280 for channel 1. The identify files are named after those bases, so a wrong offset
    // would find no drive. Command 0006 has memory space on and I/O space off.
    scratch::Machine m("mmio-controller");
    const uint32_t bars[6] = {0, 0, 0, 0xFE000000u, 0, 0};
    m.put_function(2, 0x05, 0, 0x105A, 0x3570, 0x018000, bars, 0x0006);
    Bytes disk = vector_file("ST320410A--3.39.idf");
    Bytes packet = disk;
    // Words are little-endian, so byte 1 is the high byte of word 0. In 0x85 the top two bits are
    // 10, which marks a packet device, and the low five bits are 5, the device type expected
    // below. The rest of the data is the disk's.
    packet[1] = 0x85;  // word 0 = 85xxh: packet device
    m.put("mmio\\FE000200-0.idf", disk);
    m.put("mmio\\FE000280-0.idf", packet);
    harness_use_machine(m.path());

    IdeRaidInfo r = controller(0x105A, 0x3570);
    ok_eq(GetIdeRaidInfo(&r, 1), 1, "controller found");
    ok_eq(r.memory_base[0], 0xFE000200u, "channel 0 base");
    ok_eq(r.memory_base[1], 0xFE000280u, "channel 1 base");
    ok_eq(r.io_base[0], 0, "I/O base");
    ok_eq(r.ahci_base, 0, "AHCI base");

    ok_eq(GetIdeRaidInfo(&r, 0), 1, "channel 0 identified");
    ok_str(r.model, "ST320410A", "channel 0 model");
    ok_eq(r.device_type, 0, "channel 0 device type (0: a disk)");
    ok_eq(harness_last_request(), IOCTL_HWDRV_MMIO_IDENTIFY, "last request");
    // Only the channel changes; the memory bases from mode 1 must have survived the first identify
    // for this to work.
    r.channel = 1;
    ok_eq(GetIdeRaidInfo(&r, 0), 1, "channel 1 identified");
    ok_eq(r.device_type, 5, "channel 1 device type (5: a packet device)");
    unsigned before = harness_requests();
    r.channel = 2;
    ok_eq(GetIdeRaidInfo(&r, 0), 0, "channel 2 (two memory bases only)");
    ok_eq(harness_requests(), before, "channel 2: requests sent");
}

// ---- IsEnablePATA ------------------------------------------------------------------

struct PataFunction {
    uint16_t vendor, device;
    uint8_t slot, function;
    // Bit 7 is what the cases turn on and off: in config_41 for the primary channel, in config_43
    // for the secondary.
    uint8_t config_41, config_43;
};

void put_functions(const scratch::Machine& m, const PataFunction* f, size_t n) {
    // All are IDE class functions (0x010180) on bus 0, without BARs and with command 0, so the
    // answer can depend only on IDs, position and the two configuration bytes.
    for (size_t i = 0; i < n; ++i)
        m.put_function(0, f[i].slot, f[i].function, f[i].vendor, f[i].device, 0x010180, nullptr, 0, f[i].config_41,
                       f[i].config_43);
}

// Channel 1 asks for the primary channel; 2 and also 0 ask for the secondary. With 41h = 0x80 and
// 43h = 0, the 27DF therefore gives 1 for channel 1 and 0 for channel 2. The 2820 gives 0 even
// with both bits set, and a machine on which no rule applies gives 1.
void test_is_enable_pata() {
    struct Case {
        const char* name;
        PataFunction functions[2];
        size_t count;
        uint32_t channel;
        int32_t expected;
    } const cases[] = {
        {"no Intel function", {{0x1002, 0x4390, 0x11, 0, 0, 0}}, 1, 1, 1},
        {"ICH6 266F", {{0x8086, 0x266F, 0x1F, 1, 0, 0}}, 1, 2, 1},
        {"27DF primary on", {{0x8086, 0x27DF, 0x1F, 2, 0x80, 0x00}}, 1, 1, 1},
        {"27DF secondary off", {{0x8086, 0x27DF, 0x1F, 2, 0x80, 0x00}}, 1, 2, 0},
        {"device 31.1 primary off", {{0x8086, 0x1234, 0x1F, 1, 0x00, 0x80}}, 1, 1, 0},
        {"device 31.1 secondary on", {{0x8086, 0x1234, 0x1F, 1, 0x00, 0x80}}, 1, 0, 1},
        {"ICH8 2820", {{0x8086, 0x2820, 0x1F, 2, 0x80, 0x80}}, 1, 1, 0},
        {"the first rule decides", {{0x8086, 0x2826, 0x1E, 0, 0, 0}, {0x8086, 0x266F, 0x1F, 1, 0, 0}}, 2, 1, 0},
        {"no function at all", {}, 0, 1, 1},
    };
    for (const Case& c : cases) {
        wtest::Context ctx("%s", c.name);
        scratch::Machine m("pata");
        put_functions(m, c.functions, c.count);
        harness_use_machine(m.path());
        ok_eq(IsEnablePATA(c.channel), c.expected, "channel %u", c.channel);
        ok_eq(harness_open_handles(), 0, "handles left open");
    }
    // No rule fits the chipsets of the real PCI trees.
    const char* const real[] = {"p6t6-pci-t430-smbios-surface-rsmb", "p8010-pci-t430-smbios-surface-rsmb"};
    for (const char* name : real) {
        wtest::Context ctx("%s", name);
        harness_use_machine(harness_machine_path(name));
        ok_eq(IsEnablePATA(1), 1, "channel 1");
        ok_eq(IsEnablePATA(2), 1, "channel 2");
    }
}

// ---- ahci_link_speed --------------------------------------------------------------------

void test_ahci_link_speed() {
    struct Case {
        const char* machine;
        uint16_t port;
        int32_t result;
        uint8_t speed;  // the generator's port registers: generations 2, 1, 2 and 1
    } const cases[] = {
        {"p6t6-pci-t430-smbios-surface-rsmb", 0, 1, 2},
        {"p6t6-pci-t430-smbios-surface-rsmb", 1, 1, 1},
        {"p6t6-pci-t430-smbios-surface-rsmb", 2, 1, 2},
        {"p6t6-pci-t430-smbios-surface-rsmb", 5, 0, 0},
        {"p8010-pci-t430-smbios-surface-rsmb", 0, 1, 1},
    };
    for (const Case& c : cases) {
        wtest::Context ctx("%s port %u", c.machine, c.port);
        harness_use_machine(harness_machine_path(c.machine));
        // Neither a valid speed nor 0, so the cases that fail also prove that speed is written as
        // 0 and not just left alone.
        uint8_t speed = 0xEE;
        ok_eq(ahci_link_speed(c.port, &speed), c.result, "result");
        ok_eq(speed, c.speed, "speed");
    }
    // Checks the fixture itself, so that the speed expected for port 2 above rests on its register
    // data. The status register is at 0x28 and holds the link generation in bits 4 to 7: a low
    // byte of 0x23 would give 2.
    Bytes regs = scratch::read_file(machine_file("p6t6-pci-t430-smbios-surface-rsmb", "ahci\\F9EFC000-02.port"));
    // The size check guards the index below: with a short file, the byte at 0x28 is not read.
    if (ok_eq(regs.size(), 128u, "port 2's register file"))
        ok_eq(regs[0x28] >> 4, 2, "generation in port 2's status register");

    scratch::Machine m("no-ahci");
    // An IDE class function with no BARs: a storage controller is present, but not one with AHCI
    // registers to read.
    m.put_function(0, 0x1F, 1, 0x8086, 0x27DF, 0x010180, nullptr, 0);
    harness_use_machine(m.path());
    uint8_t speed = 0xEE;
    ok_eq(ahci_link_speed(0, &speed), 0, "no AHCI controller");
    ok_eq(speed, 0, "no AHCI controller: speed");
    // A null speed must be tolerated at least on this path, where no controller is found.
    ok_eq(ahci_link_speed(0, nullptr), 0, "null speed");
}

// ---- without the service ------------------------------------------------------------------

void test_without_device() {
    // This also sets the request counter to 0, which the last check of this test relies on.
    harness_no_device();
    IdeRaidInfo r;
    std::memset(&r, UNTOUCHED_BYTE, sizeof r);
    ok_eq(GetIdeRaidInfo(&r, 1), 0, "mode 1");
    // Unlike a search that finds nothing, which clears the bases, a device that does not open must
    // leave the record alone. The library therefore has to open the device before it touches the
    // record.
    ok_fill(&r, sizeof r, UNTOUCHED_BYTE, "mode 1: record");
    ok_eq(GetIdeRaidInfo(&r, 0), 0, "mode 0");
    ok_fill(&r, sizeof r, UNTOUCHED_BYTE, "mode 0: record");
    // 0 here, although a reachable machine without any function gives 1: the default applies only
    // once the device has opened.
    ok_eq(IsEnablePATA(1), 0, "IsEnablePATA");
    uint8_t speed = 0xEE;
    ok_eq(ahci_link_speed(0, &speed), 0, "ahci_link_speed");
    ok_eq(speed, 0, "ahci_link_speed: speed");
    ok_eq(harness_requests(), 0u, "requests reaching a device that did not open");
}

void test_raid_table() {
    // The 13 Intel RAID identities, in the order the matching tries them.
    const uint16_t devices[] = {0x24D1, 0x24DF, 0x2651, 0x2652, 0x27C1, 0x27C3, 0x27C4,
                                0x2821, 0x2822, 0x2922, 0x2824, 0x282A, 0x2826};
    // Compared on its own because the loop below stops at the shorter of the two lists and would
    // not notice an extra or a missing entry.
    ok_eq(RAID_CONTROLLER_COUNT, sizeof devices / sizeof devices[0], "entries");
    for (size_t i = 0; i < RAID_CONTROLLER_COUNT && i < sizeof devices / sizeof devices[0]; ++i) {
        ok_eq(raid_controller_table[i].vendor, 0x8086, "entry %zu vendor", i);
        ok_eq(raid_controller_table[i].device, devices[i], "entry %zu device", i);
    }
}
}  // namespace

int main() {
    test_find_sata_controllers();
    test_find_skips_memory_bar_and_needs_memory_enable();
    test_identify_through_ahci();
    test_identify_through_ports();
    test_memory_mapped_controller();
    test_is_enable_pata();
    test_ahci_link_speed();
    // Leaves the absent device channel installed. A test added after it that needs a machine must
    // call harness_use_machine first, as the tests above do.
    test_without_device();
    test_raid_table();
    return wtest::finish();
}
