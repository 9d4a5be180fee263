// The drive exports of the real DLL with the driver stand-in running: its
// devices \\.\scsi0:, \\.\scsi1: and \\.\PhysicalDrive0, made from the
// test machine, answer the library's own CreateFileA and DeviceIoControl
// calls. Wine's volumes (C:, Z:) carry no storage properties, so no drive
// gets a letter. Wine 8 answers disk-type requests (SMART_GET_VERSION,
// SMART_RCV_DRIVE_DATA) itself with "not supported" instead of passing
// them to the driver, so \\.\PhysicalDrive0 opens but identifies nothing
// and the texts are those of the adapters; SMART is covered in-process.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "library.h"
#include "machines.h"
#include "vxhwapi.h"
#include "wtest.h"

namespace {
typedef int32_t (*ServiceFn)(void);
typedef int32_t (*DriveWalkFn)(DriveInfo*, int32_t);
typedef int32_t (*ConvFn)(DriveInfo*);
typedef void (*RaidListFn)(uint32_t*);
typedef int32_t (*FloppyFn)(FloppyInfo*);

struct Exports {
    ServiceFn start, stop;
    DriveWalkFn drive, drive2;
    ConvFn conv;
    RaidListFn raid_list;
    FloppyFn floppy;
} x;

bool bind(HMODULE m) {
    x.start = export_of<ServiceFn>(m, "StartVxhwService");
    x.stop = export_of<ServiceFn>(m, "StopVxhwService");
    x.drive = export_of<DriveWalkFn>(m, "GetDriveInfo");
    x.drive2 = export_of<DriveWalkFn>(m, "GetDriveInfo2");
    x.conv = export_of<ConvFn>(m, "ConvDriveConfig2");
    x.raid_list = export_of<RaidListFn>(m, "GetRaidList");
    x.floppy = export_of<FloppyFn>(m, "GetFloppyInfo");
    return x.start && x.stop && x.drive && x.drive2 && x.conv && x.raid_list && x.floppy;
}

struct Expected {
    uint16_t adapter, path, target;
    uint8_t bus_type, device_type;
    const char *model, *firmware, *serial;
    const char* what;
    // Where Wine sometimes does hand the SMART requests to the stand-in, the
    // drive's own IDENTIFY firmware and serial come back instead.
    const char* smart_firmware = nullptr;
    const char* smart_serial = nullptr;
};

// Walks to the end; every record zeroed first, nothing after the last.
void expect_walk(DriveWalkFn walk, const Expected* want, int count, const char* name) {
    DriveInfo d;
    int i = 0;
    for (int32_t first = 1; i <= count; first = 0, ++i) {
        std::memset(&d, 0, sizeof d);
        if (!walk(&d, first)) break;
        if (!ok(i < count, "%s: call %d reports one device too many (%s)", name, i, d.model)) break;
        const Expected& e = want[i];
        ok(d.adapter == e.adapter && d.path == e.path && d.target == e.target, "%s %d %s: at %u/%u/%u", name, i, e.what,
           d.adapter, d.path, d.target);
        ok_eq(d.bus_type, e.bus_type, "%s %d %s: bus type", name, i, e.what);
        ok_eq(d.device_type, e.device_type, "%s %d %s: device type", name, i, e.what);
        ok_str(d.model, e.model, "%s %d %s: model", name, i, e.what);
        bool smart = e.smart_firmware && std::strcmp(d.firmware, e.smart_firmware) == 0;
        ok_str(d.firmware, smart ? e.smart_firmware : e.firmware, "%s %d %s: firmware", name, i, e.what);
        ok_str(d.serial, smart ? e.smart_serial : e.serial, "%s %d %s: serial", name, i, e.what);
        ok_eq(d.speed_or_letter, 0, "%s %d %s: no link speed or letter", name, i, e.what);
    }
    ok_eq(i, count, "%s: devices reported", name);
}

// The serial number as hdparm shows the WDC WD5000AAKS of tests/vectors/ata;
// the WDC's second logical unit and the empty path 1 give no record.
void test_walks() {
    const Expected drive2[] = {
        {0, 0, 0, 11, 0, "WDC WD5000AAKS-00TMA", "12.0", "WD-WCAPW0493929", "WDC: miniport serial"},
        {0, 0, 1, 11, 0, "ATA SAMSUNG HD501LJ", "CR10", "", "Samsung: no IDENTIFY anywhere"},
        {0, 2, 2, 11, 5, "HL-DT-STDVDRAM GH22NS50", "TN01", "", "DVD writer"},
        {1, 0, 0, 1, 0, "ATA INTEL SSDSA2CW12", "4PC1", "", "Intel: no adapter property"},
    };
    expect_walk(x.drive2, drive2, 4, "GetDriveInfo2");
    const Expected drive[] = {
        {0, 0, 0, 11, 0, "WDC WD5000AAKS-00TMA", "12.0", "WD-WCAPW0493929", "WDC"},
        {0, 0, 1, 11, 0, "ATA SAMSUNG HD501LJ", "CR10", "", "Samsung"},
        {0, 2, 2, 11, 5, "HL-DT-STDVDRAM GH22NS50", "TN01", "", "DVD writer"},
        {1, 0, 0, 3, 0, "INTEL SSDSA2CW12", "4PC1", "",
         "Intel: the SMART version fails, ending the search; the ATA pass gives bus type 3", "4PC10302",
         "CVPR109301UZ120LGN"},
    };
    expect_walk(x.drive, drive, 4, "GetDriveInfo");
}

// 1,000 calls of each export, each restarting its walk, leave the
// process's handle count as it was.
void test_handles() {
    DriveInfo d, eight[8];
    uint32_t flags[24] = {};
    FloppyInfo f;
    struct Case {
        const char* name;
        void (*call)(DriveInfo*, DriveInfo*, uint32_t*, FloppyInfo*);
    } const cases[] = {
        {"GetDriveInfo", [](DriveInfo* r, DriveInfo*, uint32_t*, FloppyInfo*) { x.drive(r, 1); }},
        {"GetDriveInfo2", [](DriveInfo* r, DriveInfo*, uint32_t*, FloppyInfo*) { x.drive2(r, 1); }},
        {"ConvDriveConfig2", [](DriveInfo*, DriveInfo* e, uint32_t*, FloppyInfo*) { x.conv(e); }},
        {"GetRaidList", [](DriveInfo*, DriveInfo*, uint32_t* l, FloppyInfo*) { x.raid_list(l); }},
        {"GetFloppyInfo", [](DriveInfo*, DriveInfo*, uint32_t*, FloppyInfo* p) { x.floppy(p); }},
    };
    for (const Case& c : cases) {
        DWORD before = 0, after = 0;
        handle_counts([&](int) { c.call(&d, eight, flags, &f); }, &before, &after);
        ok(before == after, "%s: %lu handles before 1,000 calls, %lu after", c.name, before, after);
    }
}
}  // namespace

int main() {
    if (!load_and_bind(bind)) return wtest::finish();
    const char* machine = machine_path("drives-pc");
    ok(set_machine_dir(machine), "MachineDir set to %s", machine);
    if (ok(x.start() == 1, "service started")) {
        test_walks();
        test_handles();
        ok(x.stop() == 1, "service stopped and deleted");
        DriveInfo d = {};
        ok_eq(x.drive2(&d, 1), 0, "without the stand-in's adapters: no drive");
    }
    return wtest::finish();
}
