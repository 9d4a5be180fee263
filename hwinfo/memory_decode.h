// memory_decode.h - the portable decoding behind the memory exports: SMBIOS
// memory sizes and bank names, and the fallback total. No windows.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Type 17: the size word in MB, 0 when bit 15 says kilobyte granularity.
uint32_t memory_device_mb(uint16_t size);
// Type 6: installed size 2^n MB (n = low 7 bits), 0 for n of 0x7D and up.
uint32_t memory_module_mb(uint8_t installed_size);
// Type 6 bank connections: "BANK h&l", "BANK h", "BANK l" or empty
// (a nibble of 0xF is no connection).
void memory_bank_name(uint8_t connections, char* out, size_t out_size);
// Without SMBIOS: the megabytes raised to the next multiple of 256.
uint32_t memory_fallback_mb(uint64_t physical_bytes);
