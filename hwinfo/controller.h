// controller.h - direct access to IDE, AHCI and RAID controllers, shared
// with the drive and snapshot code.
#pragma once

#include "vxhwapi.h"

#include <stddef.h>
#include <stdint.h>

constexpr uint16_t VENDOR_INTEL = 0x8086;

struct PciIdentity {
    uint16_t vendor;
    uint16_t device;
};

// The Intel RAID controllers whose members the drive matching looks for.
constexpr size_t RAID_CONTROLLER_COUNT = 13;
extern const PciIdentity raid_controller_table[RAID_CONTROLLER_COUNT];

// Current link speed code of one AHCI port of the first AHCI controller;
// 1 on success, else 0 with *speed = 0.
int32_t ahci_link_speed(uint16_t port, uint8_t* speed);

// The first controller of raid_controller_table that GetIdeRaidInfo mode 1
// finds, with its register bases; false when there is none.
bool find_raid_controller(IdeRaidInfo* controller);
// GetIdeRaidInfo mode 0 for one channel and device of a found controller.
bool identify_controller_drive(const IdeRaidInfo& controller, unsigned channel, unsigned device, IdeRaidInfo* drive);
