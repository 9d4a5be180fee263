// The drive exports in-process, the storage devices and volumes answered
// from a machine made around real IDENTIFY answers (make_drives_machine.py).
// The stand-in refuses a request with a wrong field, so every record below
// also shows that the requests were sent as their formats give them.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "harness.h"
#include "vxhwapi.h"
#include "wtest.h"

namespace {
struct Expected {
    uint16_t adapter, path, target;
    uint8_t bus_type, device_type;
    const char *model, *firmware, *serial, *inquiry_text;
    uint8_t speed_or_letter;
    const char* what;
    uint8_t current_speed = 0;  // byte 101
};

void expect_record(const DriveInfo& d, const Expected& e, int i) {
    ok(d.adapter == e.adapter && d.path == e.path && d.target == e.target, "%d %s: at %u/%u/%u", i, e.what, d.adapter,
       d.path, d.target);
    ok_eq(d.bus_type, e.bus_type, "%d %s: bus type", i, e.what);
    ok_eq(d.device_type, e.device_type, "%d %s: device type", i, e.what);
    ok_str(d.model, e.model, "%d %s: model", i, e.what);
    ok_str(d.firmware, e.firmware, "%d %s: firmware", i, e.what);
    ok_str(d.serial, e.serial, "%d %s: serial", i, e.what);
    ok_str(d.inquiry_text, e.inquiry_text, "%d %s: INQUIRY text", i, e.what);
    ok_eq(d.speed_or_letter, e.speed_or_letter, "%d %s: byte 100", i, e.what);
    ok_eq(d.current_speed, e.current_speed, "%d %s: byte 101", i, e.what);
}

typedef int32_t (*DriveWalk)(DriveInfo*, int32_t);

// One walk, each record zeroed first; handles all closed after every call.
void expect_walk(DriveWalk walk, const Expected* want, int count, const char* name) {
    DriveInfo d;
    int i = 0;
    for (int32_t first = 1;; first = 0, ++i) {
        std::memset(&d, 0, sizeof d);
        int32_t more = walk(&d, first);
        ok_eq(harness_open_storage(), 0, "%s call %d: storage handles left open", name, i);
        ok_eq(harness_open_handles(), 0, "%s call %d: device handles left open", name, i);
        if (!more || i >= count) {
            ok_eq(more, 0, "%s: ends after %d devices", name, count);
            break;
        }
        expect_record(d, want[i], i);
    }
    ok_eq(i, count, "%s: devices reported", name);
}

// Serial numbers, models and firmware as hdparm shows these drives; the
// second logical unit of target 0 and the empty path 1 give no record.
void test_get_drive_info() {
    ok(harness_use_machine(harness_machine_path("drives-pc")), "machine");
    const Expected want[] = {
        {0, 0, 0, 11, 0, "WDC WD5000AAKS-00TMA0", "12.01C01", "WD-WCAPW0493929", "Copyright (C) WDC 20", 2,
         "WDC: miniport serial, the volume's longer model, its IDENTIFY firmware"},
        {0, 0, 1, 11, 0, "ATA SAMSUNG HD501LJ", "CR10", "S0MUJ1NQ110060", "", 0,
         "Samsung (space-padded \"ATA\" kept): the volume's hexadecimal serial, ninth space dropped"},
        {0, 2, 2, 11, 5, "HL-DT-STDVDRAM GH22NS50", "TN01", "", "", 0,
         "DVD writer on a SATA adapter: bus type 11, no serial anywhere"},
        {1, 0, 0, 3, 0, "INTEL SSDSA2CW120G3", "4PC10302", "CVPR109301UZ120LGN", "", 0,
         "Intel: SMART by model; no adapter property, so the ATA pass, whose volume IDENTIFY on F: gives the "
         "whole model"},
    };
    expect_walk(GetDriveInfo, want, 4, "GetDriveInfo");
}

void test_get_drive_info2() {
    ok(harness_use_machine(harness_machine_path("drives-pc")), "machine");
    const Expected want[] = {
        {0, 0, 0, 11, 0, "WDC WD5000AAKS-00TMA0", "12.01C01", "WD-WCAPW0493929", "Copyright (C) WDC 20", 'C',
         "WDC on C:, the volume's model and revision"},
        {0, 0, 1, 11, 0, "ATA SAMSUNG HD501LJ", "CR10", "", "", 0,
         "Samsung: \"ATA\" kept, so no volume begins with the model"},
        {0, 2, 2, 11, 5, "HL-DT-STDVDRAM GH22NS50", "TN01", "", "", 0, "DVD writer"},
        {1, 0, 0, 1, 0, "ATA INTEL SSDSA2CW12", "4PC1", "", "", 0,
         "Intel: \"ATA\" kept, so SMART finds no drive by model; no adapter property: bus type 1"},
    };
    expect_walk(GetDriveInfo2, want, 4, "GetDriveInfo2");
}

// SMART by model on PhysicalDrive28: a disk, asked with IDENTIFY DEVICE (the
// stand-in refuses IDENTIFY PACKET DEVICE for it).
void test_smart_beyond_the_device_map() {
    ok(harness_use_machine(harness_machine_path("drive-28")), "machine");
    const Expected want[] = {
        {0, 0, 0, 11, 0, "SAMSUNG HD501LJ", "CR100-12", "S0MUJ1NQ110060", "", 0,
         "Samsung: SMART by model on PhysicalDrive28"},
    };
    expect_walk(GetDriveInfo2, want, 1, "GetDriveInfo2");
}

// Two SATA drives whose volumes have no IDENTIFY answer of their own.
// - The letter marking's property pass on D: (the Samsung's serial number)
//   takes its product ID as the model, trimmed but with its ninth space,
//   since it is longer than the model matched on C:.
// - The supported link speed comes from byte 152 of C:'s INQUIRY data, and
//   of E:'s device-property answer.
void test_sata_volumes() {
    ok(harness_use_machine(harness_machine_path("sata-volumes")), "machine");
    const Expected want[] = {
        {0, 0, 0, 11, 0, "SAMSUNG  HD501LJ", "CR10", "S0MUJ1NQ110060", "HD501LJ INQUIRY page", 3,
         "Samsung on C: and D:: the model from D:'s product ID, the speed from C:'s INQUIRY data"},
        {0, 0, 1, 11, 0, "WDC WD5000AAKS-00TMA0", "12.0", "WD-WCAPW0493929", "", 2,
         "WDC on E:: the speed from its device-property answer"},
    };
    expect_walk(GetDriveInfo, want, 2, "GetDriveInfo");
}

// The SMART identify pass on PhysicalDrive0, the WDC behind the AHCI
// controller: the serial number the miniport left blank, the IDENTIFY
// firmware, the supported speeds of word 76 (generations 1 and 2) and the
// current speed of AHCI port 0 (generation 1).
void test_smart_identify_pass() {
    ok(harness_use_machine(harness_machine_path("smart-ahci")), "machine");
    const Expected want[] = {
        {0, 0, 0, 11, 0, "WDC WD5000AAKS-00TMA", "12.01C01", "WD-WCAPW0493929", "", 2,
         "WDC: SMART identify pass on PhysicalDrive0", 1},
    };
    expect_walk(GetDriveInfo, want, 1, "GetDriveInfo");
}

// A disk without a model matches no volume: the ATA pass leaves its texts
// empty instead of taking the WDC's from C:.
void test_empty_model_matches_nothing() {
    ok(harness_use_machine(harness_machine_path("blank-inquiry")), "machine");
    const Expected want[] = {
        {0, 0, 0, 3, 0, "", "    ", "", "", 0, "disk with blank inquiry texts (the revision as it is)"},
    };
    expect_walk(GetDriveInfo, want, 1, "GetDriveInfo");
}

void test_no_storage() {
    ok(harness_use_machine(harness_machine_path("no-storage")), "machine");
    DriveInfo d;
    std::memset(&d, 0x5A, sizeof d);
    ok_eq(GetDriveInfo(&d, 1), 0, "GetDriveInfo without adapters");
    ok_eq(GetDriveInfo2(&d, 1), 0, "GetDriveInfo2 without adapters");
    ok_fill(&d, sizeof d, 0x5A, "record untouched");
    DriveInfo eight[8];
    ok_eq(ConvDriveConfig2(eight), 0, "ConvDriveConfig2 without drives");
    FloppyInfo f;
    std::memset(&f, 0x5A, sizeof f);
    ok_eq(GetFloppyInfo(&f), 0, "GetFloppyInfo without A: and B:");
    ok_fill(&f, sizeof f, 0, "floppy record zeroed");
    ok_eq(GetDriveInfo(nullptr, 1), 0, "null record");
}

void test_raid_list_and_floppy() {
    ok(harness_use_machine(harness_machine_path("drives-pc")), "machine");
    uint32_t flags[24];
    for (uint32_t& f : flags) f = 7;
    GetRaidList(flags);
    for (int i = 0; i < 24; ++i) {
        uint32_t want = i == 0 || i == 1 ? 0 : i == 2 ? 1 : 7;
        ok_eq(flags[i], want, "RAID flag of %c: (7: left as it was)", 'C' + i);
    }
    FloppyInfo f;
    std::memset(&f, 0x5A, sizeof f);
    ok_eq(GetFloppyInfo(&f), 1, "GetFloppyInfo");
    ok(f.count == 1 && f.zero == 0 && f.type[0] == 1 && f.type[1] == 0, "A: 3.5\", no B: (count %u, types %u %u)",
       f.count, f.type[0], f.type[1]);
}

void test_conv_drive_config2() {
    ok(harness_use_machine(harness_machine_path("drives-pc")), "machine");
    DriveInfo eight[8];
    std::memset(eight, 0x5A, sizeof eight);
    ok_eq(ConvDriveConfig2(eight), 1, "ConvDriveConfig2");
    // No parallel ATA drive and no RAID controller: eight empty positions.
    ok_fill(eight, sizeof eight, 0, "positions");
}

// 1,000 calls of each export leave no handle behind.
void test_handles_after_many_calls() {
    ok(harness_use_machine(harness_machine_path("drives-pc")), "machine");
    DWORD before = 0, after = 0;
    GetProcessHandleCount(GetCurrentProcess(), &before);
    DriveInfo d, eight[8];
    uint32_t flags[24] = {};
    FloppyInfo f;
    for (int i = 0; i < 1000; ++i) {
        GetDriveInfo(&d, i % 5 == 0);
        GetDriveInfo2(&d, i % 5 == 0);
        ConvDriveConfig2(eight);
        GetRaidList(flags);
        GetFloppyInfo(&f);
    }
    GetProcessHandleCount(GetCurrentProcess(), &after);
    ok_eq(after, before, "process handles");
    ok_eq(harness_open_storage(), 0, "storage handles");
    ok_eq(harness_open_handles(), 0, "device handles");
}
}  // namespace

int main() {
    test_get_drive_info();
    test_get_drive_info2();
    test_smart_beyond_the_device_map();
    test_sata_volumes();
    test_empty_model_matches_nothing();
    test_smart_identify_pass();
    test_no_storage();
    test_raid_list_and_floppy();
    test_conv_drive_config2();
    test_handles_after_many_calls();
    return wtest::finish();
}
