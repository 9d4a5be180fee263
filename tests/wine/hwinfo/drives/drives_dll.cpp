// The drive exports of the real DLL with the driver stand-in running: its
// devices \\.\scsi0:, \\.\scsi1: and \\.\PhysicalDrive0, made from the
// test machine, answer the library's own CreateFileA and DeviceIoControl
// calls. Wine's volumes (C:, Z:) carry no storage properties, so no drive
// gets a letter. Wine 8 answers disk-type requests (SMART_GET_VERSION,
// SMART_RCV_DRIVE_DATA) itself with "not supported" instead of passing
// them to the driver, so \\.\PhysicalDrive0 opens but identifies nothing
// and the texts are those of the adapters; SMART is covered in-process.
// Where Wine does hand them on, the stand-in's request log shows it, and
// the SMART answer's texts are the ones to expect.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "library.h"
#include "machines.h"
#include "request_log.h"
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
    // Where the SMART requests reach the stand-in: the drive's own IDENTIFY
    // firmware and serial.
    const char* smart_firmware = nullptr;
    const char* smart_serial = nullptr;
};

char log_path[MAX_PATH];

// Whether Wine hands SMART requests on \\.\PhysicalDrive0 to the stand-in
// here: one SMART version request sent, and looked for in its log.
bool smart_reaches_stand_in() {
    take_requests(log_path);
    HANDLE drive = CreateFileA("\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    if (drive != INVALID_HANDLE_VALUE) {
        unsigned char version[24];
        DWORD got = 0;
        DeviceIoControl(drive, SMART_GET_VERSION, nullptr, 0, version, sizeof version, &got, nullptr);
        CloseHandle(drive);
    }
    return !take_requests_of(log_path, SMART_GET_VERSION).empty();
}

// The output sizes of the adapter-property queries the stand-in logged since
// the log was last taken.
std::vector<unsigned long> adapter_property_sizes() {
    std::vector<unsigned long> sizes;
    for (const std::string& request : take_requests_of(log_path, IOCTL_STORAGE_QUERY_PROPERTY))
        if (request.compare(0, 3, "12 ") == 0) sizes.push_back(std::strtoul(request.c_str() + 3, nullptr, 10));
    return sizes;
}

// Every adapter was asked for its property, each time in `size` bytes.
void expect_property_sizes(unsigned long size, const char* name) {
    std::vector<unsigned long> sizes = adapter_property_sizes();
    bool all = !sizes.empty();
    for (unsigned long got : sizes) all = all && got == size;
    ok(all, "%s: %u adapter-property queries, each of %lu bytes (first %lu)", name,
       static_cast<unsigned>(sizes.size()), size, sizes.empty() ? 0ul : sizes[0]);
}

// Walks to the end; every record zeroed first, nothing after the last. With
// `smart` the drives that SMART identifies have its texts.
void expect_walk(DriveWalkFn walk, const Expected* want, int count, const char* name, bool smart = false) {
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
        bool by_smart = smart && e.smart_firmware;
        ok_str(d.firmware, by_smart ? e.smart_firmware : e.firmware, "%s %d %s: firmware", name, i, e.what);
        ok_str(d.serial, by_smart ? e.smart_serial : e.serial, "%s %d %s: serial", name, i, e.what);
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
    take_requests(log_path);
    expect_walk(x.drive2, drive2, 4, "GetDriveInfo2");
    expect_property_sizes(512, "GetDriveInfo2");
    const Expected drive[] = {
        {0, 0, 0, 11, 0, "WDC WD5000AAKS-00TMA", "12.0", "WD-WCAPW0493929", "WDC"},
        {0, 0, 1, 11, 0, "ATA SAMSUNG HD501LJ", "CR10", "", "Samsung"},
        {0, 2, 2, 11, 5, "HL-DT-STDVDRAM GH22NS50", "TN01", "", "DVD writer"},
        {1, 0, 0, 3, 0, "INTEL SSDSA2CW12", "4PC1", "",
         "Intel: the SMART version fails, ending the search; the ATA pass gives bus type 3", "4PC10302",
         "CVPR109301UZ120LGN"},
    };
    bool smart = smart_reaches_stand_in();
    std::printf("SMART requests %s the stand-in\n", smart ? "reach" : "do not reach");
    expect_walk(x.drive, drive, 4, "GetDriveInfo", smart);
    expect_property_sizes(2048, "GetDriveInfo");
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
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::snprintf(log_path, sizeof log_path, "%svxhw-drives-requests.log", temp);
    DeleteFileA(log_path);
    ok(set_request_log(log_path), "RequestLog set to %s", log_path);
    if (ok(x.start() == 1, "service started")) {
        test_walks();
        test_handles();
        ok(x.stop() == 1, "service stopped and deleted");
        DriveInfo d = {};
        ok_eq(x.drive2(&d, 1), 0, "without the stand-in's adapters: no drive");
    }
    set_request_log(nullptr);
    DeleteFileA(log_path);
    return wtest::finish();
}
