// snapshot_decode.h - the placement decisions of the configuration
// snapshot: which ATA or SCSI position a drive gets, how many channels and
// devices a controller is asked for, and when a controller's drive is one
// already placed. Portable (no windows.h), so it builds natively for unit
// tests.
#pragma once

#include "vxhwapi.h"

#include <stddef.h>
#include <stdint.h>

// Storage bus types and SCSI device types of a DriveInfo.
constexpr uint8_t BUS_TYPE_UNKNOWN = 0, BUS_TYPE_SCSI = 1, BUS_TYPE_ATA = 3, BUS_TYPE_RAID = 8, BUS_TYPE_SATA = 11;
constexpr uint8_t DEVICE_TYPE_PROCESSOR = 3, DEVICE_TYPE_CDROM = 5;
// IdeRaidInfo device type of a packet (CD/DVD) device.
constexpr uint8_t IDE_PACKET_DEVICE = 5;

// The adapter number when no processor device marks a RAID adapter.
constexpr uint16_t NO_RAID_ADAPTER = 0xFFFF;
// Drives the snapshot collects from the drive walk.
constexpr size_t CONFIG_MAX_DRIVES = 32;

// ATA positions: adapters' drives from 0 (2 per adapter or per path), RAID
// members from 4 (2 per path), drives found at their controller from 8 (2
// per channel).
constexpr unsigned RAID_FIRST_POSITION = 4, CONTROLLER_FIRST_POSITION = 8;
constexpr unsigned POSITIONS_PER_PATH = 2, POSITIONS_PER_ADAPTER = 2, POSITIONS_PER_CHANNEL = 2;
// SCSI positions: target ID + 8 x path.
constexpr unsigned SCSI_TARGETS_PER_PATH = 8;

enum class DriveArea { none, ata, scsi };

struct DrivePlacement {
    DriveArea area;
    unsigned position;  // below CONFIG_DRIVE_POSITIONS when area is not none
    bool raid_placed;   // an ATA position on the RAID adapter
};

// Where one drive of the walk goes. raid_adapter is NO_RAID_ADAPTER or the
// adapter of the first processor device; same_address is the case of
// drives_share_address. A position beyond the last is no placement.
DrivePlacement place_drive(const DriveInfo& drive, uint16_t raid_adapter, bool same_address);

// More than one drive, and each with the adapter and target ID of the one
// before it (a driver that reports each port as a path of one target).
bool drives_share_address(const DriveInfo* drives, size_t count);

// Channels and devices per channel to ask a controller for.
struct ControllerShape {
    unsigned channels, devices;
};
// A controller the caller lists (channels 0 and 1).
ControllerShape listed_controller_shape(uint16_t vendor, uint16_t device);
// An Intel controller of raid_controller_table.
ControllerShape intel_controller_shape(uint16_t device);
// The ATA position of a drive found at its controller; CONFIG_DRIVE_POSITIONS
// or more when the channel and device lie beyond the positions.
unsigned controller_position(unsigned channel, unsigned device);

// Writes the three texts into an entry (each field filled to its width,
// NUL-padded; firmware and model without a terminator when they fill it).
void put_drive_entry(ConfigDriveEntry* entry, const char* firmware, const char* model, const char* serial);
// The entry holds this drive: its first 40 model characters and first 20
// serial characters equal the drive's.
bool entry_holds_drive(const ConfigDriveEntry& entry, const char* model, const char* serial);
