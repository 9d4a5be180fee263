// The drive placement of the configuration snapshot: positions by bus type,
// device type, RAID adapter and the same-address case; the controllers'
// channels; the drive entry's fixed-width texts and the match that refreshes
// an entry.
#include <gtest/gtest.h>

#include <cstring>

#include "snapshot_decode.h"

namespace {
// At adapter 2 the ordinary rule, target + 2 x adapter, gives 4 + target, just what the RAID rule
// gives at path 0. There raid_placed alone tells the two apart; rows with path 1 separate the
// positions too.
constexpr uint16_t RAID = 2;  // the RAID adapter of the cases below

// Builds a drive from the fields that placement depends on. The record is zeroed first so that the
// remaining fields have a known value, and a device type left out is 0, the disk of the table
// below.
DriveInfo drive(uint16_t adapter, uint16_t path, uint16_t target, uint8_t bus, uint8_t device = 0) {
    DriveInfo d;
    std::memset(&d, 0, sizeof d);
    d.adapter = adapter;
    d.path = path;
    d.target = target;
    d.bus_type = bus;
    d.device_type = device;
    return d;
}

// One drive with the placement expected for it; what names the row when it fails.
struct PlacementCase {
    const char* what;
    DriveInfo drive;
    bool same_address;
    DriveArea area;
    // Compared only when area is not none; the 0 in the rows of unplaced drives is a filler.
    unsigned position;
    bool raid_placed;
};

// On the RAID adapter the position is 4 + 2 x path + target: path 1, target 1 gives 7. That rule
// goes before the same-address one, so SATA at path 1, target 0 lands on 6 and not on 1. Position
// 16 is already outside both areas: SCSI 8 x 2, SATA 2 x 8 and RAID 4 + 2 x 6 all give none. The
// target 0xFFFF guards the width of the sum: 4 + 65535 cut to 16 bits would be 3, a valid
// position.
const PlacementCase PLACEMENTS[] = {
    {"unknown bus on the RAID adapter: placed, not RAID-placed", drive(RAID, 1, 1, 0), false, DriveArea::ata, 7, false},
    {"unknown bus elsewhere", drive(0, 0, 0, 0), false, DriveArea::none, 0, false},
    {"SCSI on the RAID adapter", drive(RAID, 0, 1, 1), false, DriveArea::ata, 5, true},
    {"SCSI elsewhere: target + 8 x path", drive(0, 1, 3, 1), false, DriveArea::scsi, 11, false},
    {"SCSI at the last position", drive(0, 1, 7, 1), false, DriveArea::scsi, 15, false},
    {"SCSI beyond the last position", drive(0, 2, 0, 1), false, DriveArea::none, 0, false},
    {"ATA: target + 2 x adapter", drive(1, 0, 1, 3), false, DriveArea::ata, 3, false},
    {"SATA: target + 2 x adapter", drive(3, 1, 0, 11), false, DriveArea::ata, 6, false},
    {"SATA beyond the last position", drive(8, 0, 0, 11), false, DriveArea::none, 0, false},
    {"SATA, same address: the path", drive(0, 2, 0, 11), true, DriveArea::ata, 2, false},
    {"ATA, same address: the path", drive(0, 5, 0, 3), true, DriveArea::ata, 5, false},
    {"SATA on the RAID adapter, same address too", drive(RAID, 1, 0, 11), true, DriveArea::ata, 6, true},
    {"ATA on the RAID adapter: 4 + 2 x path + target", drive(RAID, 0, 1, 3), false, DriveArea::ata, 5, true},
    {"RAID member beyond the last position", drive(RAID, 6, 0, 11), false, DriveArea::none, 0, false},
    {"RAID member with a large target", drive(RAID, 0, 0xFFFF, 11), false, DriveArea::none, 0, false},
    {"RAID bus, CD-ROM: target + 2 x adapter", drive(1, 0, 0, 8, 5), false, DriveArea::ata, 2, false},
    {"RAID bus, CD-ROM, same address: not by path", drive(1, 3, 0, 8, 5), true, DriveArea::ata, 2, false},
    {"RAID bus, CD-ROM on the RAID adapter", drive(RAID, 1, 0, 8, 5), false, DriveArea::ata, 6, true},
    {"RAID bus, disk: not placed", drive(1, 0, 0, 8, 0), false, DriveArea::none, 0, false},
    {"RAID bus, disk on the RAID adapter: not placed", drive(RAID, 0, 0, 8, 0), false, DriveArea::none, 0, false},
    {"USB bus: not placed", drive(RAID, 0, 0, 7), false, DriveArea::none, 0, false},
    {"SAS bus: not placed", drive(0, 0, 0, 10), false, DriveArea::none, 0, false},
};

TEST(Placement, ByBusTypeDeviceTypeAndAdapter) {
    for (const PlacementCase& c : PLACEMENTS) {
        DrivePlacement got = place_drive(c.drive, RAID, c.same_address);
        EXPECT_EQ(got.area, c.area) << c.what;
        if (c.area != DriveArea::none) EXPECT_EQ(got.position, c.position) << c.what;
        EXPECT_EQ(got.raid_placed, c.raid_placed) << c.what;
    }
}

TEST(Placement, WithoutRaidAdapterAdapterFFFFIsNoRaidAdapter) {
    // With no RAID adapter a drive of unknown bus type has no rule to place it.
    DrivePlacement got = place_drive(drive(0, 0, 1, 0), NO_RAID_ADAPTER, false);
    EXPECT_EQ(got.area, DriveArea::none) << "unknown bus without a RAID adapter";
    // The ordinary rule gives 1 + 2 x 0 = 1 and leaves the path out; the RAID rule would have
    // given 7.
    got = place_drive(drive(0, 1, 1, 11), NO_RAID_ADAPTER, false);
    EXPECT_EQ(got.area, DriveArea::ata);
    EXPECT_EQ(got.position, 1u);
    EXPECT_FALSE(got.raid_placed);
}

TEST(SameAddress, EveryDriveAtTheAdapterAndTargetOfTheOneBefore) {
    // The paths differ and must not matter. These are the drives for which target + 2 x adapter
    // gives one position, 0, three times over, so that the path has to tell them apart.
    const DriveInfo ports[] = {drive(0, 0, 0, 11), drive(0, 1, 0, 11), drive(0, 2, 0, 11)};
    EXPECT_TRUE(drives_share_address(ports, 3));
    EXPECT_FALSE(drives_share_address(ports, 1)) << "one drive is not the case";
    // The first two drives agree and the third does not, so a check that stopped after the first
    // pair would fail here.
    const DriveInfo other_target[] = {drive(0, 0, 0, 11), drive(0, 1, 0, 11), drive(0, 2, 1, 11)};
    EXPECT_FALSE(drives_share_address(other_target, 3));
    const DriveInfo other_adapter[] = {drive(0, 0, 0, 11), drive(1, 0, 0, 11)};
    EXPECT_FALSE(drives_share_address(other_adapter, 2));
}

struct ShapeCase {
    uint16_t device;
    unsigned channels, devices;
};

TEST(Controllers, IntelChannelsAndDevices) {
    // 0x2824 has two channels although its neighbours 0x2822 and 0x2826 have three, so the shape
    // cannot be taken from a range of IDs.
    const ShapeCase cases[] = {
        {0x24D1, 2, 1}, {0x24DF, 2, 1}, {0x2821, 3, 2}, {0x2822, 3, 2}, {0x2826, 3, 2},
        {0x2922, 3, 2}, {0x282A, 1, 2}, {0x2651, 2, 2}, {0x27C3, 2, 2}, {0x2824, 2, 2},
    };
    for (const ShapeCase& c : cases) {
        ControllerShape s = intel_controller_shape(c.device);
        EXPECT_EQ(s.channels, c.channels) << std::hex << c.device;
        EXPECT_EQ(s.devices, c.devices) << std::hex << c.device;
    }
}

TEST(Controllers, ListedOnesHaveTwoChannelsAndOneDeviceBehindTheMemoryBases) {
    ControllerShape mmio = listed_controller_shape(0x105A, 0x3570);
    EXPECT_EQ(mmio.channels, 2u);
    EXPECT_EQ(mmio.devices, 1u);
    // The first two pairs each share one half with 105A:3570, so the single device depends on
    // vendor and device ID together.
    const uint16_t others[][2] = {{0x105A, 0x3571}, {0x1095, 0x3570}, {0x197B, 0x2363}};
    for (const auto& id : others) {
        ControllerShape s = listed_controller_shape(id[0], id[1]);
        EXPECT_EQ(s.channels, 2u) << std::hex << id[0] << ":" << id[1];
        EXPECT_EQ(s.devices, 2u) << std::hex << id[0] << ":" << id[1];
    }
}

// The position is 8 + 2 x the first argument + the second: (2, 1) gives 8 + 4 + 1 = 13.
TEST(Controllers, PositionsFromEight) {
    EXPECT_EQ(controller_position(0, 0), 8u);
    EXPECT_EQ(controller_position(0, 1), 9u);
    EXPECT_EQ(controller_position(1, 0), 10u);
    EXPECT_EQ(controller_position(2, 1), 13u);
}

// The entry's fields are written to their widths: a full-width firmware or
// model runs into the next field, shorter ones are NUL-padded over what the
// caller's record held.
TEST(Entry, FixedWidthTexts) {
    ConfigDriveEntry e;
    // Filled with 'x' so that the NUL bytes found later must come from put_drive_entry; a zeroed
    // record would hide missing padding.
    std::memset(&e, 'x', sizeof e);
    put_drive_entry(&e, "4PC10302", "INTEL SSDSA2CW120G3", "CVPR109301UZ120LGN");
    // Eight characters fill the firmware field and leave no terminator. Read as a C string it
    // would run on into the model, hence memcmp.
    EXPECT_EQ(std::memcmp(e.firmware, "4PC10302", 8), 0);
    EXPECT_EQ(std::string(e.model), "INTEL SSDSA2CW120G3");
    for (size_t i = std::strlen("INTEL SSDSA2CW120G3"); i < sizeof e.model; ++i)
        EXPECT_EQ(e.model[i], '\0') << "model byte " << i;
    EXPECT_EQ(std::string(e.serial), "CVPR109301UZ120LGN");

    const char model40[] = "0123456789012345678901234567890123456789";
    const char serial_long[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Written over the same record, so the shorter "CR10" must also clear the tail of the firmware
    // before it.
    put_drive_entry(&e, "CR10", model40, serial_long);
    EXPECT_EQ(std::string(e.firmware), "CR10");
    // All 40 bytes are text, again without a terminator. The serial differs: its 26 letters are
    // cut after T, the 20th, to leave room for one.
    EXPECT_EQ(std::memcmp(e.model, model40, 40), 0);
    EXPECT_EQ(std::string(e.serial), "ABCDEFGHIJKLMNOPQRST") << "20 characters and the terminator";
}

TEST(Entry, HoldsTheDriveByFortyModelAndTwentySerialCharacters) {
    ConfigDriveEntry e;
    put_drive_entry(&e, "CR10", "SAMSUNG HD501LJ", "S0MUJ1EP303344");
    EXPECT_TRUE(entry_holds_drive(e, "SAMSUNG HD501LJ", "S0MUJ1EP303344"));
    // The entry has a NUL where the longer model has its '0', so a name that merely begins with
    // the stored one is no match.
    EXPECT_FALSE(entry_holds_drive(e, "SAMSUNG HD501LJ0", "S0MUJ1EP303344")) << "a longer model";
    EXPECT_FALSE(entry_holds_drive(e, "SAMSUNG HD501L", "S0MUJ1EP303344")) << "a shorter model";
    EXPECT_FALSE(entry_holds_drive(e, "SAMSUNG HD501LJ", "S0MUJ1EP30334")) << "a shorter serial";

    const char model40[] = "0123456789012345678901234567890123456789";
    // The firmware is left empty because the match takes the model and serial alone.
    put_drive_entry(&e, "", model40, "01234567890123456789");
    EXPECT_TRUE(entry_holds_drive(e, model40, "01234567890123456789"));
    char model41[] = "0123456789012345678901234567890123456789X";
    EXPECT_TRUE(entry_holds_drive(e, model41, "01234567890123456789Y")) << "only 40 and 20 characters count";
    // Index 39 is the 40th character, the last that counts, so this change breaks the match where
    // the extra 'X' after it did not.
    model41[39] = 'Z';
    EXPECT_FALSE(entry_holds_drive(e, model41, "01234567890123456789"));
}
}  // namespace
