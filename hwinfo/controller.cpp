// IDE, AHCI and RAID controller access: finds a controller's registers by
// walking the PCI functions and has the driver issue ATA IDENTIFY at it.
#include "controller.h"

#include "ata_identify.h"
#include "driver.h"
#include "pci_decode.h"
#include "vxhwapi.h"

#include <string.h>

// The order is a priority: find_raid_controller tries the entries from the front and stops at the
// first one present.
const PciIdentity raid_controller_table[RAID_CONTROLLER_COUNT] = {
    {0x8086, 0x24D1}, {0x8086, 0x24DF}, {0x8086, 0x2651}, {0x8086, 0x2652}, {0x8086, 0x27C1},
    {0x8086, 0x27C3}, {0x8086, 0x27C4}, {0x8086, 0x2821}, {0x8086, 0x2822}, {0x8086, 0x2922},
    {0x8086, 0x2824}, {0x8086, 0x282A}, {0x8086, 0x2826},
};

namespace {
constexpr PciIdentity MMIO_CONTROLLER = {0x105A, 0x3570};  // channels behind BAR3
constexpr uint32_t MMIO_CHANNEL_OFFSET[2] = {0x200, 0x280};

// base class x 256 + subclass
constexpr uint16_t STORAGE_CLASSES[] = {0x0180, 0x0104, 0x0101, 0x0106};
constexpr uint16_t AHCI_CLASS = 0x0106;

constexpr uint32_t BAR_IO_SPACE = 0x1;
constexpr uint16_t COMMAND_MEMORY_SPACE = 0x2;
constexpr unsigned AHCI_BAR = 5, MMIO_BAR = 3;
constexpr uint16_t CONTROL_PORT_OFFSET = 2;  // device control register in the control block
constexpr size_t PORT_STATUS_BYTE = 0x28;    // PxSSTS, current speed in bits 7..4

// A walk far longer than any machine's function count means a broken answer.
constexpr unsigned PCI_WALK_LIMIT = 256 * 32 * 8;

// Drops the programming interface byte, so class code 0x010601 becomes 0x0106 whatever interface
// the function reports.
uint16_t class_of(const uint8_t* config) {
    return static_cast<uint16_t>(pci_class_code(config) >> 8);
}

bool storage_class(const uint8_t* config) {
    uint16_t c = class_of(config);
    for (uint16_t s : STORAGE_CLASSES)
        if (c == s) return true;
    return false;
}

bool same_identity(const uint8_t* config, PciIdentity id) {
    return pci_u16(config, PCI_VENDOR) == id.vendor && pci_u16(config, PCI_DEVICE) == id.device;
}

// Steps a walk of the PCI functions: the first call asks for the first
// function, later ones for the next. False at the end or on failure.
struct PciWalk {
    // Opened and closed by the function that starts the walk; walk_next only uses it, so every way
    // out of a walk must reach close_device.
    HANDLE device;
    // Requests made so far. It must start at 0, which is what selects the request for the first
    // function.
    unsigned steps;
    PciRecord record;
};

bool walk_next(PciWalk* walk) {
    if (walk->steps >= PCI_WALK_LIMIT) return false;
    // The comparison sees the count before the increment, so the request for the first function is
    // sent once and the next one ever after.
    DWORD code = walk->steps++ == 0 ? IOCTL_HWDRV_PCI_FIRST : IOCTL_HWDRV_PCI_NEXT;
    // Without this, a short answer would leave bytes of the previous function in the record and
    // they could be matched again.
    memset(&walk->record, 0, sizeof walk->record);
    DWORD returned = 0;
    return device_request(walk->device, code, nullptr, 0, &walk->record, sizeof walk->record, &returned) != FALSE;
}

// ---- mode 1: find the controller -----------------------------------------

// Fills the bases from a qualifying function; false when its BARs do not
// all decode I/O space and the walk has to go on.
bool take_bases(IdeRaidInfo* record, const uint8_t* config) {
    // This controller is recognised by identity and returns before the I/O space test, which
    // applies only to port-based controllers. A BAR3 of 0xF0000000 gives channel bases 0xF0000200
    // and 0xF0000280.
    if (same_identity(config, MMIO_CONTROLLER)) {
        uint32_t bar = pci_bar(config, MMIO_BAR);
        record->memory_base[0] = bar + MMIO_CHANNEL_OFFSET[0];
        record->memory_base[1] = bar + MMIO_CHANNEL_OFFSET[1];
        return true;
    }
    // All four BARs are tested before anything is written, so a refused function leaves the record
    // unchanged for the next candidate.
    for (unsigned i = 0; i < 4; ++i)
        if (!(pci_bar(config, i) & BAR_IO_SPACE)) return false;
    // Bit 0 is the I/O space marker, not part of the address: 0x01F1 becomes port 0x01F0.
    for (unsigned i = 0; i < 4; ++i) record->io_base[i] = static_cast<uint16_t>(pci_bar(config, i) & ~BAR_IO_SPACE);
    uint32_t ahci = pci_bar(config, AHCI_BAR);
    // With memory decoding off, the base stays at the 0 written by find_controller, and
    // identify_request then falls back to the I/O ports.
    if ((pci_u16(config, PCI_COMMAND) & COMMAND_MEMORY_SPACE) && ahci != 0) record->ahci_base = ahci;
    return true;
}

// The record is both input and output: its vendor and device IDs say what to look for, and its
// bases receive the result. When the walk finds nothing, the bases stay zero, and identify_request
// refuses such a record.
int32_t find_controller(IdeRaidInfo* record) {
    PciWalk walk = {open_device(), 0, {}};
    if (walk.device == INVALID_HANDLE_VALUE) return 0;  // the record stays as it was
    memset(record->io_base, 0, sizeof record->io_base);
    record->ahci_base = 0;
    memset(record->memory_base, 0, sizeof record->memory_base);
    const PciIdentity wanted = {record->vendor_id, record->device_id};
    int32_t result = 0;
    while (walk_next(&walk)) {
        const uint8_t* config = walk.record.config;
        // The class test passes over functions that carry the wanted IDs but are not storage
        // controllers.
        if (!same_identity(config, wanted) || !storage_class(config)) continue;
        if (take_bases(record, config)) {
            result = 1;
            break;
        }
    }
    close_device(walk.device);
    return result;
}

// ---- mode 0: identify a drive ------------------------------------------------

bool all_io_bases(const IdeRaidInfo* record) {
    for (uint16_t base : record->io_base)
        if (base == 0) return false;
    return true;
}

// Builds the request for the record's drive; false when the record does not
// name a reachable drive. Without an AHCI base only channels 0 and 1 exist
// (two bases each, two memory bases).
bool identify_request(const IdeRaidInfo* record, AtaRequest* request, DWORD* code) {
    // Either both memory bases or all four I/O bases must be set; a half-filled record is refused.
    bool memory = record->memory_base[0] != 0 && record->memory_base[1] != 0;
    if (!memory && !all_io_bases(record)) return false;
    memset(request, 0, sizeof *request);
    // An AHCI base takes precedence over ports and memory channels, and the channel limit below
    // does not apply to it.
    if (record->ahci_base != 0) {
        request->ahci_base = record->ahci_base;
        // Each channel covers two ports: channel 1, drive 1 is port 3.
        request->ahci_port = static_cast<uint16_t>(record->channel * 2 + record->drive);
        // For AHCI the flag comes from shared state, so that state must be set before the request
        // is built; the other requests derive it from the vendor ID.
        request->flag = hw_shared.raid_matching;
        *code = IOCTL_HWDRV_AHCI_IDENTIFY;
        return true;
    }
    // Keeps the indexing below in range: channel 1 already uses io_base[2] and io_base[3], the
    // last pair.
    if (record->channel > 1) return false;
    request->drive = record->drive;
    request->flag = record->vendor_id == VENDOR_INTEL ? 1 : 0;
    if (record->vendor_id == MMIO_CONTROLLER.vendor && record->device_id == MMIO_CONTROLLER.device) {
        request->memory_base = record->memory_base[record->channel];
        *code = IOCTL_HWDRV_MMIO_IDENTIFY;
    } else {
        request->command_port = record->io_base[2 * record->channel];
        // The second base of the pair is the control block: a base of 0x03F4 gives control port
        // 0x03F6.
        request->control_port = static_cast<uint16_t>(record->io_base[2 * record->channel + 1] + CONTROL_PORT_OFFSET);
        *code = IOCTL_HWDRV_ATA_IDENTIFY;
    }
    return true;
}

// Builds the request, sends it and copies the decoded fields. A record that names no reachable
// drive is refused before the device is opened, and up to that point the record is untouched.
int32_t identify_drive(IdeRaidInfo* record) {
    AtaRequest request;
    DWORD code = 0;
    if (!identify_request(record, &request, &code)) return 0;
    HANDLE device = open_device();
    if (device == INVALID_HANDLE_VALUE) return 0;

    // From here on a failure leaves the three texts empty, while the speeds and device type keep
    // their earlier values.
    record->model[0] = record->firmware[0] = record->serial[0] = '\0';
    uint8_t answer[IDENTIFY_SIZE] = {};
    DWORD returned = 0;
    BOOL ok = device_request(device, code, &request, sizeof request, answer, sizeof answer, &returned);
    close_device(device);
    IdentifyFields fields;
    // The returned length serves as the answer's size, so identify_fields refuses anything but a
    // full 512 bytes.
    if (!ok || !identify_fields(answer, returned, &fields)) return 0;

    // The copy lengths come from the record, so its text arrays must not be longer than those of
    // IdentifyFields.
    memcpy(record->model, fields.model, sizeof record->model);
    memcpy(record->firmware, fields.firmware, sizeof record->firmware);
    memcpy(record->serial, fields.serial, sizeof record->serial);
    record->supported_speed = fields.supported_speed;
    record->current_speed = fields.current_speed;
    record->device_type = fields.device_type;
    return 1;
}

// ---- IsEnablePATA rules ------------------------------------------------------

enum class PataRule { none, enabled, disabled, timing };

constexpr uint16_t PATA_ALWAYS_ON[] = {0x266F, 0x24DB};
constexpr uint16_t PATA_ALWAYS_OFF[] = {0x2820, 0x2821, 0x2822, 0x2922, 0x2824, 0x2825, 0x282A, 0x2826};
constexpr uint16_t PATA_TIMING_DEVICE = 0x27DF;
constexpr uint8_t PATA_TIMING_SLOT = 31, PATA_TIMING_FUNCTION = 1;
constexpr size_t PRIMARY_TIMING = 0x41, SECONDARY_TIMING = 0x43;  // high bytes of IDE_TIM
constexpr uint8_t DECODE_ENABLE = 0x80;

template <size_t N>
bool listed(const uint16_t (&table)[N], uint16_t device) {
    for (uint16_t d : table)
        if (d == device) return true;
    return false;
}

// The order of the tests decides between overlapping rules; IsEnablePATA skips functions that give
// none and acts on the first other answer.
PataRule pata_rule(const PciRecord& record) {
    const uint8_t* config = record.config;
    if (pci_u16(config, PCI_VENDOR) != VENDOR_INTEL) return PataRule::none;
    uint16_t device = pci_u16(config, PCI_DEVICE);
    if (listed(PATA_ALWAYS_ON, device)) return PataRule::enabled;
    // The slot test comes before the always-off list, so device 0x2822 at slot 31, function 1
    // takes the timing rule rather than disabled.
    if (device == PATA_TIMING_DEVICE ||
        (PCI_SLOT_DEVICE(record.slot) == PATA_TIMING_SLOT && PCI_SLOT_FUNCTION(record.slot) == PATA_TIMING_FUNCTION))
        return PataRule::timing;
    if (listed(PATA_ALWAYS_OFF, device)) return PataRule::disabled;
    return PataRule::none;
}

// Reads the function's configuration space afresh, using the walk's record as the request. A
// failed or empty read counts as disabled; a short one leaves zeros in the buffer, which also read
// as disabled.
int32_t pata_timing_enabled(HANDLE device, PciRecord* record, uint32_t channel) {
    uint8_t config[HWDRV_PCI_CONFIG_SIZE] = {};
    DWORD returned = 0;
    if (!device_request(device, IOCTL_HWDRV_PCI_READ, record, sizeof *record, config, sizeof config, &returned) ||
        returned == 0)
        return 0;
    // Channel 1 is the primary one; every other value reads the secondary timing byte.
    size_t timing = channel == 1 ? PRIMARY_TIMING : SECONDARY_TIMING;
    return (config[timing] & DECODE_ENABLE) ? 1 : 0;
}
}  // namespace

extern "C" int32_t GetIdeRaidInfo(IdeRaidInfo* record, uint32_t mode) {
    if (!record) return 0;
    if (mode == IDERAID_FIND_CONTROLLER) return find_controller(record);
    if (mode == IDERAID_IDENTIFY_DRIVE) return identify_drive(record);
    return 0;
}

// The first function with a rule settles the answer and ends the walk. The channel matters only
// under the timing rule; the fixed lists answer alike for both channels. When the device cannot be
// opened the answer is 0, unlike the 1 given for an unknown chipset.
extern "C" int32_t IsEnablePATA(uint32_t channel) {
    PciWalk walk = {open_device(), 0, {}};
    if (walk.device == INVALID_HANDLE_VALUE) return 0;
    int32_t result = 1;  // an unknown chipset: nothing says the channel is off
    while (walk_next(&walk)) {
        PataRule rule = pata_rule(walk.record);
        if (rule == PataRule::none) continue;
        if (rule == PataRule::enabled) result = 1;
        if (rule == PataRule::disabled) result = 0;
        if (rule == PataRule::timing) result = pata_timing_enabled(walk.device, &walk.record, channel);
        break;
    }
    close_device(walk.device);
    return result;
}

int32_t ahci_link_speed(uint16_t port, uint8_t* speed) {
    if (!speed) return 0;
    *speed = 0;
    PciWalk walk = {open_device(), 0, {}};
    if (walk.device == INVALID_HANDLE_VALUE) return 0;
    int32_t result = 0;
    while (walk_next(&walk)) {
        if (class_of(walk.record.config) != AHCI_CLASS) continue;
        AhciPortRequest request;
        memset(&request, 0, sizeof request);
        request.ahci_base = pci_bar(walk.record.config, AHCI_BAR);
        request.port = port;
        uint8_t registers[HWDRV_AHCI_PORT_SIZE] = {};
        DWORD returned = 0;
        // A partial register block is refused, so the speed is not read from bytes the driver did
        // not fill. A status byte of 0x23 gives speed code 2.
        if (device_request(walk.device, IOCTL_HWDRV_AHCI_PORT, &request, sizeof request, registers, sizeof registers,
                           &returned) &&
            returned == HWDRV_AHCI_PORT_SIZE) {
            *speed = registers[PORT_STATUS_BYTE] >> 4;
            result = 1;
        }
        break;  // only the first AHCI controller is asked
    }
    close_device(walk.device);
    return result;
}

bool find_raid_controller(IdeRaidInfo* controller) {
    for (const PciIdentity& id : raid_controller_table) {
        // Cleared for each candidate, so no field of an earlier attempt carries over. After a
        // complete miss the record still holds the IDs of the last table entry, so callers must go
        // by the return value.
        memset(controller, 0, sizeof *controller);
        controller->vendor_id = id.vendor;
        controller->device_id = id.device;
        if (GetIdeRaidInfo(controller, IDERAID_FIND_CONTROLLER)) return true;
    }
    return false;
}

bool identify_controller_drive(const IdeRaidInfo& controller, unsigned channel, unsigned device, IdeRaidInfo* drive) {
    *drive = controller;
    // The casts keep only the low 8 bits, so channel and device must be below 256. Working on a
    // copy leaves the controller reusable for the next drive.
    drive->channel = static_cast<uint8_t>(channel);
    drive->drive = static_cast<uint8_t>(device);
    return GetIdeRaidInfo(drive, IDERAID_IDENTIFY_DRIVE) != 0;
}
