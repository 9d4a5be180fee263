// The placement decisions of the configuration snapshot (portable).
#include "snapshot_decode.h"

#include <string.h>

namespace {
constexpr size_t MODEL_COMPARED = 40, SERIAL_COMPARED = 20;

constexpr uint16_t VENDOR_PROMISE = 0x105A, DEVICE_PROMISE_MMIO = 0x3570;
constexpr unsigned LISTED_CHANNELS = 2;

// Intel controllers whose channels differ from the usual two of two.
struct ShapeRow {
    uint16_t device;
    ControllerShape shape;
};
// Only exceptions belong here, in any order, since the lookup compares each device ID; an ID
// without a row gets the usual shape.
constexpr ShapeRow INTEL_SHAPES[] = {
    {0x24D1, {2, 1}}, {0x24DF, {2, 1}}, {0x2821, {3, 2}}, {0x2822, {3, 2}},
    {0x2826, {3, 2}}, {0x2922, {3, 2}}, {0x282A, {1, 2}},
};
constexpr ControllerShape INTEL_USUAL_SHAPE = {2, 2};

// The one range check for place_drive: each computed position passes through here before a caller
// indexes an array with it.
DrivePlacement at(DriveArea area, unsigned position, bool raid_placed) {
    if (position >= CONFIG_DRIVE_POSITIONS) return {DriveArea::none, 0, false};
    return {area, position, raid_placed};
}

// Path 1, target 1 gives 4 + 2 * 1 + 1 = 7. Path 2 already reaches 8, where controller positions
// begin.
unsigned raid_position(const DriveInfo& d) {
    return RAID_FIRST_POSITION + POSITIONS_PER_PATH * d.path + d.target;
}

unsigned adapter_position(const DriveInfo& d) {
    return d.target + POSITIONS_PER_ADAPTER * d.adapter;
}

// Reads at most width characters, so text needs no terminator when it fills the field. Zeroing the
// rest removes what a longer earlier text left when an entry is rewritten.
void put_field(char* field, size_t width, const char* text) {
    size_t n = strnlen(text, width);
    memcpy(field, text, n);
    memset(field + n, 0, width - n);
}
}  // namespace

DrivePlacement place_drive(const DriveInfo& d, uint16_t raid_adapter, bool same_address) {
    const bool on_raid = d.adapter == raid_adapter;
    switch (d.bus_type) {
        case BUS_TYPE_UNKNOWN:
            // Placed where the RAID members go, but not counted as one: the
            // drives a listed controller finds do not replace it.
            if (on_raid) return at(DriveArea::ata, raid_position(d), false);
            break;
        case BUS_TYPE_SCSI:
            if (on_raid) return at(DriveArea::ata, raid_position(d), true);
            return at(DriveArea::scsi, d.target + SCSI_TARGETS_PER_PATH * d.path, false);
        case BUS_TYPE_ATA:
        case BUS_TYPE_SATA:
            if (on_raid) return at(DriveArea::ata, raid_position(d), true);
            // With adapter and target equal for all drives, adapter_position would put them all in
            // one position; the path tells them apart.
            if (same_address) return at(DriveArea::ata, d.path, false);
            return at(DriveArea::ata, adapter_position(d), false);
        case BUS_TYPE_RAID:
            // Only CD-ROM drives on a RAID bus are placed from the walk; other devices there get
            // no position at this step.
            if (d.device_type != DEVICE_TYPE_CDROM) break;
            if (on_raid) return at(DriveArea::ata, raid_position(d), true);
            return at(DriveArea::ata, adapter_position(d), false);
        default: break;
    }
    return {DriveArea::none, 0, false};
}

bool drives_share_address(const DriveInfo* drives, size_t count) {
    // A lone drive has no neighbour to compare with, so it keeps its adapter position.
    if (count < 2) return false;
    for (size_t i = 1; i < count; ++i)
        if (drives[i].adapter != drives[i - 1].adapter || drives[i].target != drives[i - 1].target) return false;
    return true;
}

ControllerShape listed_controller_shape(uint16_t vendor, uint16_t device) {
    bool mmio = vendor == VENDOR_PROMISE && device == DEVICE_PROMISE_MMIO;
    return {LISTED_CHANNELS, mmio ? 1u : 2u};
}

ControllerShape intel_controller_shape(uint16_t device) {
    for (const ShapeRow& row : INTEL_SHAPES)
        if (row.device == device) return row.shape;
    return INTEL_USUAL_SHAPE;
}

unsigned controller_position(unsigned channel, unsigned device) {
    // Channel 2, device 1 gives 8 + 2 * 2 + 1 = 13. Nothing is clamped here, so callers check the
    // range before indexing.
    return CONTROLLER_FIRST_POSITION + POSITIONS_PER_CHANNEL * channel + device;
}

void put_drive_entry(ConfigDriveEntry* e, const char* firmware, const char* model, const char* serial) {
    put_field(e->firmware, sizeof e->firmware, firmware);
    put_field(e->model, sizeof e->model, model);
    put_field(e->serial, sizeof e->serial - 1, serial);  // always terminated
    e->serial[sizeof e->serial - 1] = '\0';
}

bool entry_holds_drive(const ConfigDriveEntry& e, const char* model, const char* serial) {
    // strncmp stops at a shared NUL, so shorter texts must match whole. Two empty serials are
    // equal, which leaves the model to decide.
    return strncmp(e.model, model, MODEL_COMPARED) == 0 && strncmp(e.serial, serial, SERIAL_COMPARED) == 0;
}
