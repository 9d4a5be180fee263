// pci_decode.h - the portable decoding behind the PCI exports: PCI records
// into PciInfo and the fields of the configuration header. No windows.h, so
// it builds natively for unit tests.
#pragma once

#ifndef _WIN32
#define VXHW_DRIVER_PROTOCOL_ONLY  // the request records only, no windows.h
#endif
#include "driver.h"
#include "vxhwapi.h"

#include <stddef.h>
#include <stdint.h>

// ---- PCI configuration space ---------------------------------------------

// Offsets in the type-0 configuration header.
constexpr size_t PCI_VENDOR = 0x00, PCI_DEVICE = 0x02, PCI_COMMAND = 0x04;
constexpr size_t PCI_REVISION = 0x08, PCI_CLASS = 0x09;  // interface, subclass, base class
constexpr size_t PCI_BAR0 = 0x10;                        // BAR n at 0x10 + 4n
constexpr size_t PCI_SUBSYSTEM_VENDOR = 0x2C, PCI_SUBSYSTEM = 0x2E;
constexpr size_t PCI_INTERRUPT_LINE = 0x3C;

uint16_t pci_u16(const uint8_t* config, size_t offset);  // offset < 255
uint32_t pci_u32(const uint8_t* config, size_t offset);  // offset < 253
uint32_t pci_bar(const uint8_t* config, unsigned n);     // n < 6
// base class x 65536 + subclass x 256 + programming interface
uint32_t pci_class_code(const uint8_t* config);

// Fills a PciInfo from one function of the driver's walk (zeroed first).
void decode_pci_function(const PciRecord& record, PciInfo* info);

// The request record that names one function for a configuration read.
PciRecord pci_read_record(uint8_t bus, uint8_t device, uint8_t function);
