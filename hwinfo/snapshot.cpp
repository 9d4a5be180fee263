// The configuration snapshot: starts the driver service, fills one record
// with the processor, drive, PCI, memory and floppy facts of the other
// exports, and stops and deletes the service again.
#include "controller.h"
#include "drive_decode.h"
#include "driver.h"
#include "snapshot_decode.h"
#include "vxhwapi.h"

#include <stdio.h>
#include <string.h>

namespace {
// The bytes cleared before anything else, also when the service fails.
constexpr size_t CLEARED_BYTES = 8;
constexpr unsigned CLOCK_TENTHS = 10;  // CpuInfo.clock is in 0.1 MHz

void config_processors(ConfigStatus* r) {
    CpuInfo cpu;
    memset(&cpu, 0, sizeof cpu);
    GetCpuType(&cpu);
    r->processor_count = cpu.processors;
    unsigned entries = cpu.processors < CONFIG_MAX_PROCESSORS ? cpu.processors : CONFIG_MAX_PROCESSORS;
    for (unsigned i = 0; i < entries; ++i) {
        copy_text(r->processor_name[i], CONFIG_TEXT_SIZE, cpu.brand);
        snprintf(r->processor_clock[i], CONFIG_TEXT_SIZE, "%lu.%lu",
                 static_cast<unsigned long>(cpu.clock / CLOCK_TENTHS),
                 static_cast<unsigned long>(cpu.clock % CLOCK_TENTHS));
    }
}

// The ATA positions written by this call, and the counts as they grow.
struct Placement {
    ConfigStatus* record;
    bool ata_written[CONFIG_DRIVE_POSITIONS];
    unsigned ata_count, scsi_count, raid_placed;
};

void put_ata(Placement* p, unsigned position, const char* firmware, const char* model, const char* serial) {
    put_drive_entry(&p->record->ata[position].entry, firmware, model, serial);
    p->ata_written[position] = true;
    ++p->ata_count;
}

void place_walked_drives(Placement* p, const DriveInfo* drives, size_t count) {
    bool same_address = drives_share_address(drives, count);
    size_t processor = count;
    uint16_t raid_adapter = NO_RAID_ADAPTER;
    for (size_t i = 0; i < count && processor == count; ++i)
        if (drives[i].device_type == DEVICE_TYPE_PROCESSOR) {
            processor = i;
            raid_adapter = drives[i].adapter;
        }
    for (size_t i = 0; i < count; ++i) {
        if (i == processor) continue;
        const DriveInfo& d = drives[i];
        DrivePlacement where = place_drive(d, raid_adapter, same_address);
        if (where.area == DriveArea::scsi) {
            put_drive_entry(&p->record->scsi[where.position].entry, d.firmware, d.model, d.serial);
            ++p->scsi_count;
        } else if (where.area == DriveArea::ata) {
            put_ata(p, where.position, d.firmware, d.model, d.serial);
            if (where.raid_placed) ++p->raid_placed;
        }
    }
}

// The first caller-listed controller (Intel ones are left to the next step)
// that mode 1 finds: its drives replace the RAID members in the count.
void place_listed_controller_drives(Placement* p) {
    const ConfigController* list = p->record->controllers;
    if (!list) return;
    IdeRaidInfo controller;
    uint16_t i = 0;
    for (; i < p->record->controller_count; ++i) {
        if (list[i].vendor_id == VENDOR_INTEL) continue;
        memset(&controller, 0, sizeof controller);
        controller.vendor_id = list[i].vendor_id;
        controller.device_id = list[i].device_id;
        if (GetIdeRaidInfo(&controller, IDERAID_FIND_CONTROLLER)) break;
    }
    if (i == p->record->controller_count) return;
    p->ata_count -= p->raid_placed;
    ControllerShape shape = listed_controller_shape(controller.vendor_id, controller.device_id);
    for (unsigned ch = 0; ch < shape.channels; ++ch)
        for (unsigned dev = 0; dev < shape.devices; ++dev) {
            IdeRaidInfo d;
            unsigned position = controller_position(ch, dev);
            if (position < CONFIG_DRIVE_POSITIONS && identify_controller_drive(controller, ch, dev, &d))
                put_ata(p, position, d.firmware, d.model, d.serial);
        }
}

// The drives of the first Intel RAID controller found: a drive already in a
// position is refreshed there, any other gets its channel's position.
void place_intel_controller_drives(Placement* p) {
    IdeRaidInfo controller;
    if (!find_raid_controller(&controller)) return;
    ControllerShape shape = intel_controller_shape(controller.device_id);
    for (unsigned ch = 0; ch < shape.channels; ++ch)
        for (unsigned dev = 0; dev < shape.devices; ++dev) {
            IdeRaidInfo d;
            if (!identify_controller_drive(controller, ch, dev, &d) || d.device_type == IDE_PACKET_DEVICE) continue;
            bool refreshed = false;
            for (unsigned pos = 0; pos < CONFIG_DRIVE_POSITIONS && !refreshed; ++pos)
                if (p->ata_written[pos] && entry_holds_drive(p->record->ata[pos].entry, d.model, d.serial)) {
                    put_drive_entry(&p->record->ata[pos].entry, d.firmware, d.model, d.serial);
                    refreshed = true;
                }
            unsigned position = controller_position(ch, dev);
            if (!refreshed && position < CONFIG_DRIVE_POSITIONS) put_ata(p, position, d.firmware, d.model, d.serial);
        }
}

void config_drives(ConfigStatus* r) {
    DriveInfo drives[CONFIG_MAX_DRIVES];
    size_t count = 0;
    while (count < CONFIG_MAX_DRIVES) {
        memset(&drives[count], 0, sizeof drives[count]);
        if (!GetDriveInfo(&drives[count], count == 0)) break;
        ++count;
    }
    // The counts are written even when there is no drive, so that a caller
    // never reads its own bytes as a count after a call that succeeded.
    r->ata_count = r->scsi_count = 0;
    if (count == 0) return;
    Placement p;
    memset(&p, 0, sizeof p);
    p.record = r;
    place_walked_drives(&p, drives, count);
    r->scsi_count = static_cast<uint8_t>(p.scsi_count);
    place_listed_controller_drives(&p);
    place_intel_controller_drives(&p);
    r->ata_count = static_cast<uint8_t>(p.ata_count);
}

void config_pci(ConfigStatus* r) {
    PciInfo pci;
    unsigned n = 0;
    for (int32_t first = 1; n < CONFIG_MAX_PCI && GetPciInfo(&pci, first); first = 0, ++n) {
        snprintf(r->pci_vendor_id[n], CONFIG_TEXT_SIZE, "%04X", pci.vendor_id);
        snprintf(r->pci_device_id[n], CONFIG_TEXT_SIZE, "%04X", pci.device_id);
        snprintf(r->pci_revision_id[n], CONFIG_TEXT_SIZE, "%02X", pci.revision);
        snprintf(r->pci_subsystem_id[n], CONFIG_TEXT_SIZE, "%04X", pci.subsystem_id);
    }
    r->pci_count = static_cast<uint8_t>(n);
}

void config_memory(ConfigStatus* r) {
    MemoryInfo memory;
    memset(&memory, 0, sizeof memory);
    GetMemoryInfo(&memory);
    r->memory_mb = memory.total_mb;
}

void config_floppies(ConfigStatus* r) {
    FloppyInfo floppy;
    r->floppy_count = 0;  // as the drive counts: written also when there is none
    if (!GetFloppyInfo(&floppy)) return;
    r->floppy_count = floppy.count;
    const size_t names = sizeof floppy_type_names / sizeof floppy_type_names[0];
    for (unsigned i = 0; i < floppy.count && i < CONFIG_MAX_FLOPPIES; ++i) {
        uint16_t type = floppy.type[i] < names ? floppy.type[i] : 0;
        copy_text(r->floppy_type[i], CONFIG_TEXT_SIZE, floppy_type_names[type]);
    }
}
}  // namespace

extern "C" int32_t GetConfigStatus(ConfigStatus* r) {
    if (!r) return 0;
    memset(r, 0, CLEARED_BYTES);
    if (!StartVxhwService()) return 0;
    config_processors(r);
    config_drives(r);
    config_pci(r);
    config_memory(r);
    config_floppies(r);
    StopVxhwService();
    return 1;
}
