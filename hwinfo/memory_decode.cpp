// Portable decoding for the memory exports.
#include "memory_decode.h"

#include <stdio.h>

namespace {
constexpr uint16_t DEVICE_SIZE_IN_KILOBYTES = 0x8000;
constexpr uint8_t MODULE_SIZE_MASK = 0x7F;
constexpr uint8_t MODULE_SIZE_LIMIT = 0x7D;  // 7D not determinable, 7E disabled, 7F absent
constexpr uint8_t NO_BANK = 0x0F;
constexpr uint64_t BYTES_PER_MB = 1048576;
constexpr uint32_t FALLBACK_STEP_MB = 256;
}  // namespace

uint32_t memory_device_mb(uint16_t size) {
    return (size & DEVICE_SIZE_IN_KILOBYTES) ? 0 : size;
}

uint32_t memory_module_mb(uint8_t installed_size) {
    unsigned n = installed_size & MODULE_SIZE_MASK;
    // 2^n for n up to 124 does not fit a u32; such a module is far past
    // anything real, so it counts as 0 like the special codes.
    if (n >= MODULE_SIZE_LIMIT || n > 31) return 0;
    return static_cast<uint32_t>(1) << n;
}

void memory_bank_name(uint8_t connections, char* out, size_t out_size) {
    if (!out || out_size == 0) return;
    unsigned high = connections >> 4, low = connections & 0x0F;
    out[0] = '\0';
    if (high != NO_BANK && low != NO_BANK)
        snprintf(out, out_size, "BANK %u&%u", high, low);
    else if (high != NO_BANK)
        snprintf(out, out_size, "BANK %u", high);
    else if (low != NO_BANK)
        snprintf(out, out_size, "BANK %u", low);
}

uint32_t memory_fallback_mb(uint64_t physical_bytes) {
    uint64_t mb = physical_bytes / BYTES_PER_MB;
    return static_cast<uint32_t>((mb / FALLBACK_STEP_MB + 1) * FALLBACK_STEP_MB);
}
