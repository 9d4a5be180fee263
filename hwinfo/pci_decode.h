// pci_decode.h - the portable decoding behind the PCI, memory and processor
// exports: PCI records into PciInfo, SMBIOS memory sizes and bank names, and
// the CPUID vendor, brand and signature fields. No windows.h, so it builds
// natively for unit tests.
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
constexpr size_t kPciVendor = 0x00, kPciDevice = 0x02, kPciCommand = 0x04;
constexpr size_t kPciRevision = 0x08, kPciClass = 0x09;  // interface, subclass, base class
constexpr size_t kPciBar0 = 0x10;                        // BAR n at 0x10 + 4n
constexpr size_t kPciSubsystemVendor = 0x2C, kPciSubsystem = 0x2E;
constexpr size_t kPciInterruptLine = 0x3C;

uint16_t pci_u16(const uint8_t* config, size_t offset);  // offset < 255
uint32_t pci_u32(const uint8_t* config, size_t offset);  // offset < 253
uint32_t pci_bar(const uint8_t* config, unsigned n);     // n < 6
// base class x 65536 + subclass x 256 + programming interface
uint32_t pci_class_code(const uint8_t* config);

// Fills a PciInfo from one function of the driver's walk (zeroed first).
void decode_pci_function(const PciRecord& record, PciInfo* info);

// The request record that names one function for a configuration read.
PciRecord pci_read_record(uint8_t bus, uint8_t device, uint8_t function);

// ---- memory ----------------------------------------------------------------

// Type 17: the size word in MB, 0 when bit 15 says kilobyte granularity.
uint32_t memory_device_mb(uint16_t size);
// Type 6: installed size 2^n MB (n = low 7 bits), 0 for n of 0x7D and up.
uint32_t memory_module_mb(uint8_t installed_size);
// Type 6 bank connections: "BANK h&l", "BANK h", "BANK l" or empty
// (a nibble of 0xF is no connection).
void memory_bank_name(uint8_t connections, char* out, size_t out_size);
// Without SMBIOS: the megabytes raised to the next multiple of 256.
uint32_t memory_fallback_mb(uint64_t physical_bytes);

// ---- processor -------------------------------------------------------------

// The twelve vendor characters of CPUID leaf 0 (EBX, EDX, ECX).
void cpu_vendor_string(uint32_t ebx, uint32_t edx, uint32_t ecx, char out[13]);
// The brand string of leaves 0x80000002-4 (their EAX..EDX in order):
// leading spaces removed, non-printables replaced with '*'.
void cpu_brand_string(const uint32_t regs[12], char* out, size_t out_size);
// The cpu_brand_table name of a brand index, or null.
const char* cpu_brand_table_name(uint8_t index);
// Type, family, model and stepping fields of the leaf-1 signature.
void cpu_signature_fields(uint32_t eax, CpuInfo* info);
