// CMOS bytes and blocks of physical memory, through the driver.
#include "driver.h"
#include "vxhwapi.h"

#include <string.h>

namespace {
// 2^32 itself does not fit in 32 bits, hence the 64-bit type.
constexpr uint64_t ADDRESS_SPACE = 0x100000000ull;  // physical addresses are 32 bits

// The block must name some bytes, all below 4 GiB, and have a buffer.
bool block_fits(uint32_t address, const void* buffer, uint32_t length) {
    // The sum is taken in 64 bits because a 32-bit one would wrap. Address 0xFFFFF000 with length
    // 0x1000 ends exactly at the limit and passes; length 0x1001 would wrap to 1 but is refused
    // here.
    return buffer && length != 0 && uint64_t{address} + length <= ADDRESS_SPACE;
}

// The request holds the address of value, not the byte, so the variable must outlive the request.
// Reads pass null because their byte returns through the output buffer.
CmosRequest cmos_request(uint8_t index, const uint8_t* value) {
    CmosRequest request;
    memset(&request, 0, sizeof request);
    request.index = index;
    request.count = 1;
    request.value = reinterpret_cast<uintptr_t>(value);
    return request;
}
}  // namespace

extern "C" uint8_t ReadCMOS(uint8_t index) {
    CmosRequest request = cmos_request(index, nullptr);
    uint8_t value = 0;
    BOOL ok = FALSE;
    DWORD returned = 0;
    if (!single_request(IOCTL_HWDRV_CMOS_READ, &request, sizeof request, &value, sizeof value, &ok, &returned))
        return 0;
    // A failed read gives 0, which a caller cannot tell from a stored 0.
    return (ok && returned == sizeof value) ? value : 0;
}

extern "C" void WriteCMOS(uint8_t index, uint8_t value) {
    CmosRequest request = cmos_request(index, &value);
    BOOL ok = FALSE;
    DWORD returned = 0;
    // The outcome is dropped: the export has no result through which to report a failure.
    single_request(IOCTL_HWDRV_CMOS_WRITE, &request, sizeof request, nullptr, 0, &ok, &returned);
}

extern "C" uint32_t ReadPhysicalBlock(uint32_t address, void* buffer, uint32_t length) {
    if (!block_fits(address, buffer, length)) return 0;
    // The last field stays 0 because the data arrives through the output buffer;
    // WritePhysicalBlock puts its source address there instead.
    MemRequest request = {address, length, 0};
    BOOL ok = FALSE;
    DWORD returned = 0;
    if (!single_request(IOCTL_HWDRV_MEM_READ, &request, sizeof request, buffer, length, &ok, &returned)) return 0;
    return (ok && returned == length) ? length : 0;
}

extern "C" uint32_t WritePhysicalBlock(uint32_t address, const void* buffer, uint32_t length) {
    if (!block_fits(address, buffer, length)) return 0;
    MemRequest request = {address, length, reinterpret_cast<uintptr_t>(buffer)};
    BOOL ok = FALSE;
    DWORD returned = 0;
    if (!single_request(IOCTL_HWDRV_MEM_WRITE, &request, sizeof request, nullptr, 0, &ok, &returned)) return 0;
    // The whole block or nothing: a short count is reported as 0, never as a partial length.
    return (ok && returned == length) ? length : 0;
}
