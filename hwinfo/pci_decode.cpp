// Portable decoding for the PCI exports.
#include "pci_decode.h"

#include <string.h>

// ---- PCI configuration space ---------------------------------------------

uint16_t pci_u16(const uint8_t* config, size_t offset) {
    // Built from single bytes, low byte first, so neither alignment nor host byte order matters:
    // bytes 86 80 give 0x8086.
    return static_cast<uint16_t>(config[offset] | (config[offset + 1] << 8));
}

uint32_t pci_u32(const uint8_t* config, size_t offset) {
    return static_cast<uint32_t>(pci_u16(config, offset)) | (static_cast<uint32_t>(pci_u16(config, offset + 2)) << 16);
}

// The register comes back raw, flag bits included. BAR 2, for example, is read at 0x10 + 8 = 0x18.
uint32_t pci_bar(const uint8_t* config, unsigned n) {
    return pci_u32(config, PCI_BAR0 + 4 * n);
}

// The field is three bytes long, so pci_u32 would pull in the byte after it. Bytes 00 00 03 give
// 0x030000.
uint32_t pci_class_code(const uint8_t* config) {
    return (static_cast<uint32_t>(config[PCI_CLASS + 2]) << 16) | (static_cast<uint32_t>(config[PCI_CLASS + 1]) << 8) |
           config[PCI_CLASS];
}

void decode_pci_function(const PciRecord& record, PciInfo* info) {
    memset(info, 0, sizeof *info);
    const uint8_t* config = record.config;
    info->vendor_id = pci_u16(config, PCI_VENDOR);
    info->device_id = pci_u16(config, PCI_DEVICE);
    // The vendor takes the high half: vendor 0x8086 with device 0x1234 gives 0x80861234.
    info->id = (static_cast<uint32_t>(info->vendor_id) << 16) | info->device_id;
    info->class_code = pci_class_code(config);
    info->subsystem_id = pci_u16(config, PCI_SUBSYSTEM);
    info->subsystem_vendor_id = pci_u16(config, PCI_SUBSYSTEM_VENDOR);
    info->bus = static_cast<uint8_t>(record.bus);
    // The slot packs device and function into one number; PCI_SLOT in pci_read_record builds the
    // same packing.
    info->device = static_cast<uint8_t>(PCI_SLOT_DEVICE(record.slot));
    info->function = static_cast<uint8_t>(PCI_SLOT_FUNCTION(record.slot));
    info->revision = config[PCI_REVISION];
    info->interrupt_line = config[PCI_INTERRUPT_LINE];
}

PciRecord pci_read_record(uint8_t bus, uint8_t device, uint8_t function) {
    PciRecord record;
    // Clearing first means the fields not set here reach the driver as zero; ReadPciBusDataEx
    // fills in the base fields afterwards.
    memset(&record, 0, sizeof record);
    record.slot = PCI_SLOT(device, function);
    record.bus = bus;
    return record;
}
