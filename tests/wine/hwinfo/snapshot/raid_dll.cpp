// ConvDriveConfig2 and GetDriveInfo's RAID member match of the real DLL, on
// the snapshot machine, whose SATA controller runs as an Intel RAID
// controller (make_snapshot_machine.py): the drives it identifies on its
// ports are placed or refreshed in the eight positions, and a DVD writer on
// a SATA adapter takes its serial number and link speeds from the packet
// device on port 3.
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
typedef int32_t (*ConvFn)(DriveInfo*);
typedef int32_t (*WalkFn)(DriveInfo*, int32_t);

struct Exports {
    ServiceFn start, stop;
    ConvFn conv;
    WalkFn drive_info;
} x;

bool bind(HMODULE m) {
    x.start = export_of<ServiceFn>(m, "StartVxhwService");
    x.stop = export_of<ServiceFn>(m, "StopVxhwService");
    x.conv = export_of<ConvFn>(m, "ConvDriveConfig2");
    x.drive_info = export_of<WalkFn>(m, "GetDriveInfo");
    return x.start && x.stop && x.conv && x.drive_info;
}

char log_path[MAX_PATH];

// The flag byte (+5) of each AHCI IDENTIFY request the stand-in logged since
// the log was last taken.
std::vector<unsigned> ahci_identify_flags() {
    const std::string sizes = "20 512 ";
    constexpr size_t FLAG_HEX = 2 * 5;  // byte +5 of the ATA request
    std::vector<unsigned> flags;
    for (const std::string& request : take_requests_of(log_path, IOCTL_HWDRV_AHCI_IDENTIFY))
        if (request.compare(0, sizes.size(), sizes) == 0 && request.size() >= sizes.size() + FLAG_HEX + 2)
            flags.push_back(
                static_cast<unsigned>(std::strtoul(request.substr(sizes.size() + FLAG_HEX, 2).c_str(), nullptr, 16)));
    return flags;
}

// Every AHCI IDENTIFY request carried the RAID matching flag as `want`.
void expect_ahci_flags(unsigned want, const char* what) {
    std::vector<unsigned> flags = ahci_identify_flags();
    bool all = !flags.empty();
    for (unsigned f : flags) all = all && f == want;
    ok(all, "%s: %u AHCI IDENTIFY requests, each with flag %u (first %u)", what, static_cast<unsigned>(flags.size()),
       want, flags.empty() ? 0u : flags[0]);
}

struct Position {
    const char *model, *firmware, *serial;  // null: the position stays empty
    int target;                             // the walk's record, copied whole; -1: the texts alone
    const char* what;
};

// 8086:2822 has both parallel ATA channels off, so adapter 0 (ATA) counts as
// adapter 2: its drives go to target + 4. The RAID controller's ports 0 to 3
// are channels 0 and 1 with two devices each: the Samsung is refreshed where
// it stands; the others go to 4 + 2 x channel + device, the WDC (its
// IDENTIFY model is longer than the walk's) onto the walk's own WDC record.
const Position EIGHT[8] = {
    {nullptr, nullptr, nullptr, -1, "empty"},
    {nullptr, nullptr, nullptr, -1, "empty"},
    {nullptr, nullptr, nullptr, -1, "empty"},
    {nullptr, nullptr, nullptr, -1, "empty: no drive on adapter 1 has bus type 3"},
    {"SAMSUNG HD501LJ", "CR100-12", "S0MUJ1NQ110060", 0, "Samsung, refreshed from port 0"},
    {"WDC WD5000AAKS-00TMA0", "12.01C01", "WD-WCAPW0493929", 1, "WDC: the walk's record, texts of port 1"},
    {"INTEL SSDSA2CW120G3", "4PC10302", "CVPR109301UZ120LGN", -1, "Intel SSD at port 2"},
    {"TSSTcorp CDDVDW SH-S223C", "SB01", "K13T6GCB40012", -1, "packet device at port 3"},
};
constexpr uint16_t PATA_OFF_ADAPTER = 2;  // adapter 0 with both channels off

void test_conv_drive_config2() {
    wtest::Context ctx("ConvDriveConfig2");
    DriveInfo eight[8];
    std::memset(eight, 0x5A, sizeof eight);
    take_requests(log_path);
    ok_eq(x.conv(eight), 1, "result");
    expect_ahci_flags(0, "outside the RAID member match");
    for (int i = 0; i < 8; ++i) {
        wtest::Context p("position %d, %s", i, EIGHT[i].what);
        const DriveInfo& d = eight[i];
        const Position& want = EIGHT[i];
        if (!want.model) {
            ok_fill(&d, sizeof d, 0, "zero");
            continue;
        }
        ok_str(d.model, want.model, "model");
        ok_str(d.firmware, want.firmware, "firmware");
        ok_str(d.serial, want.serial, "serial");
        if (want.target >= 0) {
            ok(d.adapter == PATA_OFF_ADAPTER && d.target == want.target && d.bus_type == 3,
               "the walk's record: adapter %u target %u bus %u", d.adapter, d.target, d.bus_type);
        } else {
            DriveInfo texts_only;
            std::memset(&texts_only, 0, sizeof texts_only);
            std::memcpy(texts_only.model, d.model, sizeof d.model);
            std::memcpy(texts_only.firmware, d.firmware, sizeof d.firmware);
            std::memcpy(texts_only.serial, d.serial, sizeof d.serial);
            ok_bytes(&d, &texts_only, sizeof d, "only the three texts");
        }
    }
}

// The DVD writer on adapter 1 (bus type 11, a packet device) fits the packet
// device on the RAID controller's port 3 by the end of its model, its
// firmware and its empty serial number; the RAID volumes fit no drive.
void test_raid_member_match() {
    wtest::Context ctx("GetDriveInfo");
    DriveInfo d;
    bool dvd = false, volume = false;
    take_requests(log_path);
    for (int32_t first = 1;; first = 0) {
        std::memset(&d, 0, sizeof d);
        if (!x.drive_info(&d, first)) break;
        if (d.adapter == 1 && d.target == 1) {
            dvd = true;
            ok_eq(d.bus_type, 11, "DVD writer: bus type");
            ok_str(d.model, "TSSTcorpCDDVDW SH-S223C", "DVD writer: its own model (the member's is not wider)");
            ok_str(d.firmware, "SB01", "DVD writer: firmware");
            ok_str(d.serial, "K13T6GCB40012", "DVD writer: the member's serial number");
            ok_eq(d.speed_or_letter, 2, "DVD writer: the member's supported link speed");
            ok_eq(d.current_speed, 1, "DVD writer: the member's current link speed (port 3)");
        }
        if (d.adapter == 2 && d.path == 0 && d.target == 1) {
            volume = true;
            ok_str(d.serial, "", "RAID volume: no member fits");
            ok(d.speed_or_letter == 0 && d.current_speed == 0, "RAID volume: no link speeds (%u %u)", d.speed_or_letter,
               d.current_speed);
        }
    }
    ok(dvd && volume, "the DVD writer and the RAID volume were reported");
    expect_ahci_flags(1, "in the RAID member match");
}
}  // namespace

int main() {
    if (!load_and_bind(bind)) return wtest::finish();
    const char* machine = machine_path("snapshot-pc");
    ok(set_machine_dir(machine), "MachineDir set to %s", machine);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::snprintf(log_path, sizeof log_path, "%svxhw-raid-requests.log", temp);
    DeleteFileA(log_path);
    ok(set_request_log(log_path), "RequestLog set to %s", log_path);
    if (ok(x.start() == 1, "service started")) {
        test_conv_drive_config2();
        test_raid_member_match();
        ok(x.stop() == 1, "service stopped and deleted");
    }
    set_request_log(nullptr);
    DeleteFileA(log_path);
    return wtest::finish();
}
