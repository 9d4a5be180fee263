// SMBIOS and DMI: where the tables come from (physical memory through the
// driver when the BIOS area holds a "_DMI_" entry point, otherwise the
// firmware table interface's 'RSMB' answer) and the four exports. The
// byte-level walk and the decoders are in smbios_decode.cpp.
#include "driver.h"
#include "smbios_decode.h"
#include "vxhwapi.h"

#include <cstring>

namespace {

constexpr uint32_t BIOS_AREA_START = 0xF0000;
constexpr uint32_t BIOS_AREA_LAST_ENTRY = 0xFFFF0;  // the last 16 bytes of the area
constexpr uint32_t ENTRY_STEP = 16;
constexpr uint32_t PHYSICAL_BLOCK = 0x10000;  // tables are read in 64 KiB blocks
constexpr DWORD RSMB_TABLE_ID = 0;

// ---- physical memory through the driver -----------------------------------------

// One IOCTL_HWDRV_MEM_READ on an open device; true when all length bytes came.
bool read_memory(HANDLE device, uint32_t address, void* out, uint32_t length) {
    MemRequest request = {address, length, 0};
    DWORD returned = 0;
    return device_request(device, IOCTL_HWDRV_MEM_READ, &request, sizeof request, out, length, &returned) &&
           returned == length;
}

// One 64 KiB block with its own device open and close.
bool read_physical_block(uint32_t address, uint8_t* out) {
    HANDLE device = open_device();
    if (device == INVALID_HANDLE_VALUE) return false;
    bool ok = read_memory(device, address, out, PHYSICAL_BLOCK);
    close_device(device);
    return ok;
}

// Scans the BIOS area for the entry point; false when the device is not
// there or no valid anchor is found (entry untouched then).
bool scan_bios_area(DmiEntryPoint* entry) {
    HANDLE device = open_device();
    if (device == INVALID_HANDLE_VALUE) return false;
    bool found = false;
    uint8_t bytes[DMI_ENTRY_SIZE];
    for (uint32_t address = BIOS_AREA_START; address <= BIOS_AREA_LAST_ENTRY; address += ENTRY_STEP) {
        if (!read_memory(device, address, bytes, sizeof bytes)) break;
        if (is_dmi_entry_point(bytes)) {
            std::memcpy(entry, bytes, sizeof bytes);
            found = true;
            break;
        }
    }
    close_device(device);
    return found;
}

// Copies a table from physical memory. A table that runs past the end of
// the 64 KiB block holding its start is read on from the following block.
bool copy_physical_table(uint32_t address, uint16_t length, uint8_t* table) {
    uint32_t block = address & ~(PHYSICAL_BLOCK - 1);
    uint32_t within = address - block;
    uint32_t blocks = within + length > PHYSICAL_BLOCK ? 2 : 1;
    if (blocks == 2 && block + PHYSICAL_BLOCK == 0) return false;  // past 4 GiB
    auto* buffer = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, blocks * PHYSICAL_BLOCK));
    if (!buffer) return false;
    bool ok = true;
    for (uint32_t i = 0; ok && i < blocks; ++i) {
        ok = read_physical_block(block + i * PHYSICAL_BLOCK, buffer + i * PHYSICAL_BLOCK);
    }
    if (ok) std::memcpy(table, buffer + within, length);
    HeapFree(GetProcessHeap(), 0, buffer);
    return ok;
}

// ---- the firmware table interface -------------------------------------------------

struct RsmbAnswer {
    uint8_t* bytes;  // heap; null when there is no answer
    uint32_t size;   // bytes the interface returned
};

// Reads the 'RSMB' table, at most RSMB_MAX_READ bytes. An answer that is
// larger than that, or that the interface does not deliver, is no answer.
RsmbAnswer read_rsmb() {
    RsmbAnswer answer = {nullptr, 0};
    if (hw_shared.firmware_table_entry == nullptr) return answer;
    UINT size = firmware_table(FIRMWARE_PROVIDER_RSMB, RSMB_TABLE_ID, nullptr, 0);
    if (size == 0) return answer;
    if (size > RSMB_MAX_READ) size = RSMB_MAX_READ;
    auto* bytes = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, size));
    if (!bytes) return answer;
    UINT got = firmware_table(FIRMWARE_PROVIDER_RSMB, RSMB_TABLE_ID, bytes, size);
    if (got == 0 || got > size) {
        HeapFree(GetProcessHeap(), 0, bytes);
        return answer;
    }
    answer.bytes = bytes;
    answer.size = got;
    return answer;
}

void free_rsmb(RsmbAnswer& answer) {
    if (answer.bytes) HeapFree(GetProcessHeap(), 0, answer.bytes);
    answer.bytes = nullptr;
}

// An entry point made from the 'RSMB' header; an answer shorter than its
// header gives none (entry untouched).
bool entry_from_firmware(DmiEntryPoint* entry) {
    RsmbAnswer answer = read_rsmb();
    bool ok = entry_from_rsmb(answer.bytes, answer.size, entry);
    free_rsmb(answer);
    return ok;
}

// Copies the table from after the 'RSMB' header; fails when the answer does
// not hold the entry's table length.
bool copy_firmware_table(uint16_t length, uint8_t* table) {
    RsmbAnswer answer = read_rsmb();
    const uint8_t* source = rsmb_table(answer.bytes, answer.size, length);
    if (source) std::memcpy(table, source, length);
    free_rsmb(answer);
    return source != nullptr;
}

}  // namespace

// ---- exports ----------------------------------------------------------------------------

extern "C" int32_t GetDmiInformation(DmiEntryPoint* entry) {
    if (!entry) return 0;
    if (scan_bios_area(entry)) return 1;
    return entry_from_firmware(entry) ? 1 : 0;
}

extern "C" int32_t GetSmbiosStructure(const DmiEntryPoint* entry, void* table) {
    if (!entry || !table) return 0;
    auto* out = static_cast<uint8_t*>(table);
    if (entry->table_address != 0) {
        return copy_physical_table(entry->table_address, entry->table_length, out) ? 1 : 0;
    }
    return copy_firmware_table(entry->table_length, out) ? 1 : 0;
}

extern "C" int32_t GetStructureIndex(const void* table, uint16_t length, uint16_t* offset, uint8_t revision,
                                     int32_t first) {
    if (first) hw_shared.walk_position = 0;
    if (!offset) return 0;
    if (!table) {
        *offset = 0;
        return 0;
    }
    uint16_t position = hw_shared.walk_position;
    bool stepped = step_structure(static_cast<const uint8_t*>(table), length, &position, revision, offset);
    hw_shared.walk_position = position;
    return stepped ? 1 : 0;
}

extern "C" int32_t GetDmiType(uint16_t type, void* record, uint32_t record_size, const DmiEntryPoint* entry,
                              int32_t first) {
    if (!entry) return 0;
    uint16_t length = entry->table_length;
    // One byte at least, so that an empty table still has a buffer to walk.
    auto* table = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, length ? length : 1));
    if (!table) return 0;
    int32_t result = 0;
    if (GetSmbiosStructure(entry, table)) {
        uint16_t position = hw_shared.walk_position;
        result = find_dmi_type(table, length, entry->revision, type, record, record_size, first != 0, &position);
        hw_shared.walk_position = position;
    }
    HeapFree(GetProcessHeap(), 0, table);
    return result;
}
