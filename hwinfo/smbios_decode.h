// smbios_decode.h - the byte-level side of the SMBIOS exports: entry point
// checks, the 'RSMB' answer, the structure walk, string resolution and one
// decoder per record type. Plain C++ on byte buffers, no windows.h, so the
// same code runs in the library, in native unit tests and under the fuzzer.
// Every function reads only inside the buffer and length it is given.
#pragma once

#include <stdint.h>

#include "vxhwapi.h"

enum : uint32_t {
    DMI_ENTRY_SIZE = 16,      // what the BIOS-area scan reads at each step
    DMI_CHECKSUM_SPAN = 15,   // bytes 0 to 14 of the "_DMI_" entry point
    RSMB_HEADER_SIZE = 8,     // method, major, minor, DMI revision, u32 length
    RSMB_MAX_READ = 65536,    // the most the library takes of an 'RSMB' answer
    SMBIOS_HEADER_SIZE = 4,   // type, length, handle
    DMI_REVISION_2_0 = 0x20,  // up to here some types carry no string-set
};

// SMBIOS structure types, by the numbers of the SMBIOS reference.
enum SmbiosType : uint8_t {
    SMBIOS_BIOS = 0,
    SMBIOS_SYSTEM = 1,
    SMBIOS_BASEBOARD = 2,
    SMBIOS_ENCLOSURE = 3,
    SMBIOS_PROCESSOR = 4,
    SMBIOS_MEMORY_CONTROLLER = 5,
    SMBIOS_MEMORY_MODULE = 6,
    SMBIOS_CACHE = 7,
    SMBIOS_PORT_CONNECTOR = 8,
    SMBIOS_SYSTEM_SLOT = 9,
    SMBIOS_ONBOARD_DEVICES = 10,
    SMBIOS_OEM_STRINGS = 11,
    SMBIOS_CONFIG_OPTIONS = 12,
    SMBIOS_EVENT_LOG = 15,
    SMBIOS_MEMORY_ARRAY = 16,
    SMBIOS_MEMORY_DEVICE = 17,
    SMBIOS_MEMORY_ERROR_32 = 18,
    SMBIOS_ARRAY_MAPPED_ADDRESS = 19,
    SMBIOS_DEVICE_MAPPED_ADDRESS = 20,
    SMBIOS_POINTING_DEVICE = 21,
    SMBIOS_SYSTEM_RESET = 23,
    SMBIOS_HARDWARE_SECURITY = 24,
    SMBIOS_POWER_CONTROLS = 25,
    SMBIOS_VOLTAGE_PROBE = 26,
    SMBIOS_COOLING_DEVICE = 27,
    SMBIOS_SYSTEM_BOOT = 32,
    SMBIOS_MEMORY_ERROR_64 = 33,
    SMBIOS_MANAGEMENT_THRESHOLD = 36,
    SMBIOS_INACTIVE = 126,
    SMBIOS_END_OF_TABLE = 127,
};

// One structure inside a table: its formatted area and its string-set.
struct SmbiosStructure {
    const uint8_t* bytes;    // type, length, handle, then the formatted fields
    uint8_t length;          // the structure's length byte (at least 4)
    const uint8_t* strings;  // first byte after the formatted area
    const uint8_t* end;      // end of the table that holds it
};

// The 16 bytes read at one BIOS-area address hold a "_DMI_" entry point.
bool is_dmi_entry_point(const uint8_t* bytes);

// Fills the table length, address (0), structure count (0) and revision of
// entry from an 'RSMB' answer of answer_size bytes; the other bytes of entry
// stay. False, entry untouched, when the answer is shorter than its header.
bool entry_from_rsmb(const uint8_t* answer, uint32_t answer_size, DmiEntryPoint* entry);

// The table_length bytes that follow the 'RSMB' header, or null when the
// answer does not hold that many.
const uint8_t* rsmb_table(const uint8_t* answer, uint32_t answer_size, uint32_t table_length);

// One step of the structure walk from *position: reports the structure that
// starts there in *offset and moves *position past its string-set. At the
// end of the table, or at a structure that is broken (length byte below 4,
// formatted area past the table's end), writes 0 to *offset, leaves
// *position at length and returns false.
bool step_structure(const uint8_t* table, uint16_t length, uint16_t* position, uint8_t revision, uint16_t* offset);

// The structure at offset of a table whose walk reported that offset.
SmbiosStructure structure_at(const uint8_t* table, uint16_t length, uint16_t offset);

// Copies string number `number` of the string-set [strings, end) into the
// 128-byte field dest, trimmed of spaces, at most 127 characters, with every
// character outside printable ASCII shown as '*'. A string that does not
// exist (number 0, or the set ends first) leaves dest unchanged.
void fetch_string(uint8_t number, char* dest, const uint8_t* strings, const uint8_t* end);

// Decodes one structure into a zeroed record of the type's layout.
typedef void (*DmiDecodeFn)(const SmbiosStructure& s, uint8_t* record);

struct DmiDecoder {
    uint8_t type;
    uint32_t record_size;  // the smallest record a caller may hand in
    DmiDecodeFn decode;
};

// The decoder of a structure type, or null for a type without a record.
const DmiDecoder* dmi_decoder(uint16_t type);

// The work of GetDmiType on a table in memory: walks on from *position
// (from 0 when first) to the next structure of `type` and decodes it.
// Returns 1 when found and decoded, or found with no record for its type
// (record untouched); 0 at the end of the walk or when record_size is too
// small for the type (record untouched).
int32_t find_dmi_type(const uint8_t* table, uint16_t length, uint8_t revision, uint16_t type, void* record,
                      uint32_t record_size, bool first, uint16_t* position);
