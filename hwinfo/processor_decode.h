// processor_decode.h - the portable decoding behind the processor export:
// the CPUID vendor, brand and signature fields. No windows.h.
#pragma once

#include "vxhwapi.h"

#include <stddef.h>
#include <stdint.h>

// The twelve vendor characters of CPUID leaf 0 (EBX, EDX, ECX).
void cpu_vendor_string(uint32_t ebx, uint32_t edx, uint32_t ecx, char out[13]);
// The brand string of leaves 0x80000002-4 (their EAX..EDX in order):
// leading spaces removed, non-printables replaced with '*'.
void cpu_brand_string(const uint32_t regs[12], char* out, size_t out_size);
// The cpu_brand_table name of a brand index, or null.
const char* cpu_brand_table_name(uint8_t index);
// Type, family, model and stepping fields of the leaf-1 signature.
void cpu_signature_fields(uint32_t eax, CpuInfo* info);
