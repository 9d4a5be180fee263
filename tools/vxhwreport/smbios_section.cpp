// The SMBIOS section: every structure of the table with its handle, type and
// length, and for the types the library decodes (GetDmiType) their fields.
// Numbers come from the library's records. A string comes from the table
// itself (GetSmbiosStructure), by the string number the record carries: the
// record's copy shows only printable ASCII, while the report gives the text
// as the firmware wrote it, converted from code page 932.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "codepage.h"
#include "sections.h"

namespace hwreport {

namespace {

// walk_table wants this many bytes left in the table before it reads a header; the type is at byte
// 0, the length at 1 and the handle at 2 and 3.
const size_t HEADER_SIZE = 4;  // type, length, handle

// The raw table as the library hands it over. The size of `bytes` is the limit for
// structure_string and walk_table, so it has to equal the real table length; `revision` decides
// the byte order in uuid_text.
struct Table {
    std::vector<uint8_t> bytes;
    uint8_t revision;  // BCD, 0x27 is 2.7
};

// A structure's place in Table::bytes with its header already read. `length` covers the formatted
// part alone, so the structure's strings begin at offset + length.
struct Structure {
    uint16_t offset;
    uint8_t type, length;
    uint16_t handle;
};

// How add_field reads the bytes at Field::at and writes them to the report. A new kind needs its
// own case there.
enum FieldKind {
    F_U8,
    F_U16,
    F_U32,
    F_STRING,       // the record's string number, resolved in the table
    F_UUID,         // 16 bytes
    F_BYTES8,       // 8 bytes as stored, in hexadecimal
    F_MEMORY_SIZE,  // type 17's size word, in MB
};

// One field of a record; `needs` is the structure length that holds it (0
// when every structure of the type has it).
struct Field {
    // The member's name in the report; a key that changes also changes the JSON pointers that
    // reach it.
    const char* key;
    FieldKind kind;
    // This is a place in the library's record, not in the SMBIOS structure, so it can't be worked
    // out from `needs` or the other way round.
    uint16_t at;  // offset in the library's record
    // add_structure compares it with the length byte: a field with 0x13 is left out of a structure
    // 0x12 bytes long and reported for one of 0x13. Left out means no key at all, unlike a missing
    // string, whose key stays with no value.
    uint8_t needs;
};

// Taking offsets from the record types keeps the rows right when a record's layout changes. The
// kind beside it still has to match the member's width, since add_field reads raw bytes and the
// compiler can't check the pair.
#define AT(record, member) static_cast<uint16_t>(offsetof(record, member))

// add_structure adds the fields in row order. The two extension bytes came with later SMBIOS
// versions, so each has its own smallest length and a structure may hold the first without the
// second.
const Field BIOS_FIELDS[] = {
    {"vendor", F_STRING, AT(DmiBiosRecord, vendor_str), 0},
    {"version", F_STRING, AT(DmiBiosRecord, version_str), 0},
    {"start_segment", F_U16, AT(DmiBiosRecord, start_segment), 0},
    {"release_date", F_STRING, AT(DmiBiosRecord, release_date_str), 0},
    {"rom_size", F_U8, AT(DmiBiosRecord, rom_size), 0},
    {"characteristics_low", F_U32, AT(DmiBiosRecord, characteristics_low), 0},
    {"characteristics_high", F_U32, AT(DmiBiosRecord, characteristics_high), 0},
    {"characteristics_extension_1", F_U8, AT(DmiBiosRecord, extension_1), 0x13},
    {"characteristics_extension_2", F_U8, AT(DmiBiosRecord, extension_2), 0x14},
};

// The UUID takes 16 bytes from offset 8 of the structure and so ends at 0x18; the wake-up type is
// the byte after it, which makes 0x19.
const Field SYSTEM_FIELDS[] = {
    {"manufacturer", F_STRING, AT(DmiSystemRecord, manufacturer_str), 0},
    {"product_name", F_STRING, AT(DmiSystemRecord, product_str), 0},
    {"version", F_STRING, AT(DmiSystemRecord, version_str), 0},
    {"serial_number", F_STRING, AT(DmiSystemRecord, serial_str), 0},
    {"uuid", F_UUID, AT(DmiSystemRecord, uuid), 0x18},
    {"wake_up_type", F_U8, AT(DmiSystemRecord, wake_up_type), 0x19},
};

const Field BASEBOARD_FIELDS[] = {
    {"manufacturer", F_STRING, AT(DmiBaseboardRecord, manufacturer_str), 0},
    {"product_name", F_STRING, AT(DmiBaseboardRecord, product_str), 0},
    {"version", F_STRING, AT(DmiBaseboardRecord, version_str), 0},
    {"serial_number", F_STRING, AT(DmiBaseboardRecord, serial_str), 0},
};

// The state bytes follow one another, so each needs one byte more than the last: a structure of
// length 0x0B gives boot_up_state and power_supply_state but no thermal_state.
const Field ENCLOSURE_FIELDS[] = {
    {"manufacturer", F_STRING, AT(DmiEnclosureRecord, manufacturer_str), 0},
    {"enclosure_type", F_U8, AT(DmiEnclosureRecord, enclosure_type), 0},
    {"version", F_STRING, AT(DmiEnclosureRecord, version_str), 0},
    {"serial_number", F_STRING, AT(DmiEnclosureRecord, serial_str), 0},
    {"asset_tag", F_STRING, AT(DmiEnclosureRecord, asset_tag_str), 0},
    {"boot_up_state", F_U8, AT(DmiEnclosureRecord, boot_up_state), 0x0A},
    {"power_supply_state", F_U8, AT(DmiEnclosureRecord, power_supply_state), 0x0B},
    {"thermal_state", F_U8, AT(DmiEnclosureRecord, thermal_state), 0x0C},
    {"security_status", F_U8, AT(DmiEnclosureRecord, security_status), 0x0D},
    {"oem_defined", F_U32, AT(DmiEnclosureRecord, oem_defined), 0x0E},
};

// The cache handles are two bytes each, hence the steps 0x1C, 0x1E and 0x20; the three string
// numbers after them are single bytes. processor_id stays a string of hexadecimal digits in stored
// order and is not turned into a number.
const Field PROCESSOR_FIELDS[] = {
    {"socket", F_STRING, AT(DmiProcessorRecord, socket_str), 0},
    {"processor_type", F_U8, AT(DmiProcessorRecord, processor_type), 0},
    {"family", F_U8, AT(DmiProcessorRecord, family), 0},
    {"manufacturer", F_STRING, AT(DmiProcessorRecord, manufacturer_str), 0},
    {"processor_id", F_BYTES8, AT(DmiProcessorRecord, processor_id), 0},
    {"version", F_STRING, AT(DmiProcessorRecord, version_str), 0},
    {"voltage", F_U8, AT(DmiProcessorRecord, voltage), 0},
    {"external_clock", F_U16, AT(DmiProcessorRecord, external_clock), 0},
    {"max_speed", F_U16, AT(DmiProcessorRecord, max_speed), 0},
    {"current_speed", F_U16, AT(DmiProcessorRecord, current_speed), 0},
    {"status", F_U8, AT(DmiProcessorRecord, status), 0},
    {"upgrade", F_U8, AT(DmiProcessorRecord, upgrade), 0},
    {"l1_cache_handle", F_U16, AT(DmiProcessorRecord, l1_cache_handle), 0x1C},
    {"l2_cache_handle", F_U16, AT(DmiProcessorRecord, l2_cache_handle), 0x1E},
    {"l3_cache_handle", F_U16, AT(DmiProcessorRecord, l3_cache_handle), 0x20},
    {"serial_number", F_STRING, AT(DmiProcessorRecord, serial_str), 0x21},
    {"asset_tag", F_STRING, AT(DmiProcessorRecord, asset_tag_str), 0x22},
    {"part_number", F_STRING, AT(DmiProcessorRecord, part_number_str), 0x23},
};

// slot_count is the byte as the record gives it. The list that slot_handles adds can be shorter,
// because it is also limited by the structure's length and the record's array.
const Field MEMORY_CONTROLLER_FIELDS[] = {
    {"error_detecting", F_U8, AT(DmiMemoryControllerRecord, error_detecting), 0},
    {"error_correcting", F_U8, AT(DmiMemoryControllerRecord, error_correcting), 0},
    {"supported_interleave", F_U8, AT(DmiMemoryControllerRecord, supported_interleave), 0},
    {"current_interleave", F_U8, AT(DmiMemoryControllerRecord, current_interleave), 0},
    {"max_module_size", F_U8, AT(DmiMemoryControllerRecord, max_module_size), 0},
    {"supported_speeds", F_U16, AT(DmiMemoryControllerRecord, supported_speeds), 0},
    {"supported_types", F_U16, AT(DmiMemoryControllerRecord, supported_types), 0},
    {"module_voltage", F_U8, AT(DmiMemoryControllerRecord, module_voltage), 0},
    {"slot_count", F_U8, AT(DmiMemoryControllerRecord, slot_count), 0},
};

const Field MEMORY_MODULE_FIELDS[] = {
    {"socket", F_STRING, AT(DmiMemoryModuleRecord, socket_str), 0},
    {"bank_connections", F_U8, AT(DmiMemoryModuleRecord, bank_connections), 0},
    {"current_speed", F_U8, AT(DmiMemoryModuleRecord, current_speed), 0},
    {"current_type", F_U16, AT(DmiMemoryModuleRecord, current_type), 0},
    {"installed_size", F_U8, AT(DmiMemoryModuleRecord, installed_size), 0},
    {"enabled_size", F_U8, AT(DmiMemoryModuleRecord, enabled_size), 0},
};

// The last four bytes are tested one by one: a structure of length 0x0F has none of them, one of
// 0x11 has speed and error_correction.
const Field CACHE_FIELDS[] = {
    {"socket", F_STRING, AT(DmiCacheRecord, socket_str), 0},
    {"configuration", F_U16, AT(DmiCacheRecord, configuration), 0},
    {"max_size", F_U16, AT(DmiCacheRecord, max_size), 0},
    {"installed_size", F_U16, AT(DmiCacheRecord, installed_size), 0},
    {"supported_sram_type", F_U16, AT(DmiCacheRecord, supported_sram_type), 0},
    {"current_sram_type", F_U16, AT(DmiCacheRecord, current_sram_type), 0},
    {"speed", F_U8, AT(DmiCacheRecord, speed), 0x10},
    {"error_correction", F_U8, AT(DmiCacheRecord, error_correction), 0x11},
    {"system_cache_type", F_U8, AT(DmiCacheRecord, system_cache_type), 0x12},
    {"associativity", F_U8, AT(DmiCacheRecord, associativity), 0x13},
};

const Field PORT_CONNECTOR_FIELDS[] = {
    {"internal_designator", F_STRING, AT(DmiPortConnectorRecord, internal_designator_str), 0},
    {"internal_connector", F_U8, AT(DmiPortConnectorRecord, internal_connector), 0},
    {"external_designator", F_STRING, AT(DmiPortConnectorRecord, external_designator_str), 0},
    {"external_connector", F_U8, AT(DmiPortConnectorRecord, external_connector), 0},
    {"port_type", F_U8, AT(DmiPortConnectorRecord, port_type), 0},
};

const Field SLOT_FIELDS[] = {
    {"designation", F_STRING, AT(DmiSlotRecord, designation_str), 0},
    {"slot_type", F_U8, AT(DmiSlotRecord, slot_type), 0},
    {"bus_width", F_U8, AT(DmiSlotRecord, bus_width), 0},
    {"current_usage", F_U8, AT(DmiSlotRecord, current_usage), 0},
    {"slot_length", F_U8, AT(DmiSlotRecord, slot_length), 0},
    {"slot_id", F_U16, AT(DmiSlotRecord, slot_id), 0},
    {"characteristics_1", F_U8, AT(DmiSlotRecord, characteristics_1), 0},
    {"characteristics_2", F_U8, AT(DmiSlotRecord, characteristics_2), 0x0D},
};

// Types 11 and 12 share this table and its record; the strings themselves are added by
// string_list.
const Field STRING_LIST_FIELDS[] = {
    {"count", F_U8, AT(DmiStringListRecord, count), 0},
};

// size_mb needs its own kind because the word mixes units and special values. Its extended form is
// read from the table, not from this record.
const Field MEMORY_DEVICE_FIELDS[] = {
    {"array_handle", F_U16, AT(DmiMemoryDeviceRecord, array_handle), 0},
    {"error_handle", F_U16, AT(DmiMemoryDeviceRecord, error_handle), 0},
    {"total_width", F_U16, AT(DmiMemoryDeviceRecord, total_width), 0},
    {"data_width", F_U16, AT(DmiMemoryDeviceRecord, data_width), 0},
    {"size_mb", F_MEMORY_SIZE, AT(DmiMemoryDeviceRecord, size), 0},
    {"form_factor", F_U8, AT(DmiMemoryDeviceRecord, form_factor), 0},
    {"device_set", F_U8, AT(DmiMemoryDeviceRecord, device_set), 0},
    {"locator", F_STRING, AT(DmiMemoryDeviceRecord, device_locator_str), 0},
    {"bank_locator", F_STRING, AT(DmiMemoryDeviceRecord, bank_locator_str), 0},
    {"memory_type", F_U8, AT(DmiMemoryDeviceRecord, memory_type), 0},
    {"type_detail", F_U16, AT(DmiMemoryDeviceRecord, type_detail), 0},
    {"speed", F_U16, AT(DmiMemoryDeviceRecord, speed), 0x16},
    {"manufacturer", F_STRING, AT(DmiMemoryDeviceRecord, manufacturer_str), 0x18},
    {"serial_number", F_STRING, AT(DmiMemoryDeviceRecord, serial_str), 0x19},
    {"asset_tag", F_STRING, AT(DmiMemoryDeviceRecord, asset_tag_str), 0x1A},
    {"part_number", F_STRING, AT(DmiMemoryDeviceRecord, part_number_str), 0x1B},
};

#undef AT

// The lists of types 5, 10, 11 and 12, after the fields.
typedef void (*ListFn)(const Table& t, const Structure& s, const uint8_t* record, Document& out);
// Declared ahead because DECODED_TYPES takes their addresses, while their bodies use helpers
// defined below it.
void slot_handles(const Table& t, const Structure& s, const uint8_t* record, Document& out);
void onboard_devices(const Table& t, const Structure& s, const uint8_t* record, Document& out);
void string_list(const Table& t, const Structure& s, const uint8_t* record, Document& out);

// What it takes to report one structure type: record_size is the buffer handed to GetDmiType,
// `fields` are the plain members, and `list`, when not null, runs after them for the parts that
// repeat. A type without a row still appears in the report, with its handle, type and length.
struct DecodedType {
    uint8_t type;
    uint32_t record_size;
    const Field* fields;
    size_t field_count;
    ListFn list;
};

// Expands to two initializers, the pointer and the row count, so it needs the array itself and not
// a pointer to it. Type 10 has no plain fields and writes nullptr, 0 in their place.
#define FIELDS(table) table, sizeof table / sizeof table[0]

// ORDER type; the library's record types.
const DecodedType DECODED_TYPES[] = {
    {0, sizeof(DmiBiosRecord), FIELDS(BIOS_FIELDS), nullptr},
    {1, sizeof(DmiSystemRecord), FIELDS(SYSTEM_FIELDS), nullptr},
    {2, sizeof(DmiBaseboardRecord), FIELDS(BASEBOARD_FIELDS), nullptr},
    {3, sizeof(DmiEnclosureRecord), FIELDS(ENCLOSURE_FIELDS), nullptr},
    {4, sizeof(DmiProcessorRecord), FIELDS(PROCESSOR_FIELDS), nullptr},
    {5, sizeof(DmiMemoryControllerRecord), FIELDS(MEMORY_CONTROLLER_FIELDS), slot_handles},
    {6, sizeof(DmiMemoryModuleRecord), FIELDS(MEMORY_MODULE_FIELDS), nullptr},
    {7, sizeof(DmiCacheRecord), FIELDS(CACHE_FIELDS), nullptr},
    {8, sizeof(DmiPortConnectorRecord), FIELDS(PORT_CONNECTOR_FIELDS), nullptr},
    {9, sizeof(DmiSlotRecord), FIELDS(SLOT_FIELDS), nullptr},
    {10, sizeof(DmiOnboardDevicesRecord), nullptr, 0, onboard_devices},
    {11, sizeof(DmiStringListRecord), FIELDS(STRING_LIST_FIELDS), string_list},
    {12, sizeof(DmiStringListRecord), FIELDS(STRING_LIST_FIELDS), string_list},
    {17, sizeof(DmiMemoryDeviceRecord), FIELDS(MEMORY_DEVICE_FIELDS), nullptr},
};

#undef FIELDS

const DecodedType* decoded_type(uint8_t type) {
    for (const DecodedType& d : DECODED_TYPES)
        if (d.type == type) return &d;
    // Null means a type the report doesn't decode; add_structure then stops after the header.
    return nullptr;
}

// Little-endian, put together byte by byte so that p needs no alignment: 34 12 gives 0x1234.
uint16_t u16_at(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// The top byte is widened to unsigned first, since shifting a byte of 0x80 or more by 24 would run
// into the sign bit of int.
uint32_t u32_at(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// String `number` of the structure's string-set, as stored; false when the
// number is 0 or the set ends first.
bool structure_string(const Table& t, const Structure& s, uint8_t number, std::string* out) {
    // SMBIOS counts strings from 1; 0 says that the field has no string.
    if (number == 0) return false;
    // The strings follow the formatted part, each ended by a NUL, and one more NUL closes the set.
    // With "ACME", NUL, "X1", NUL, NUL, number 2 gives "X1" and number 3 finds the closing NUL and
    // fails.
    size_t at = static_cast<size_t>(s.offset) + s.length;
    size_t end = t.bytes.size();
    // An empty set starts with a NUL, so the loop ends at once. Each read of the table is preceded
    // by a test against `end`, so a set cut off by the end of the table can't lead past it.
    for (unsigned n = 1; at < end && t.bytes[at] != 0; ++n) {
        size_t start = at;
        while (at < end && t.bytes[at] != 0) ++at;
        if (n == number) {
            // Copied by length: a string that runs to the end of the table has no NUL to stop at.
            out->assign(reinterpret_cast<const char*>(&t.bytes[start]), at - start);
            return true;
        }
        // Steps over the string's NUL, to the next string or to the NUL that closes the set.
        ++at;
    }
    return false;
}

// The key is written either way, so a reader of the report can tell a field without a string from
// a field the structure is too short to have.
void add_string(const Table& t, const Structure& s, uint8_t number, Document& out, const char* key) {
    std::string raw;
    if (structure_string(t, s, number, &raw))
        add_text(out, key, utf8_from_cp932(raw.data(), raw.size()));
    else
        add_none(out, key);
}

std::string hex_bytes(const uint8_t* p, size_t n) {
    std::string s;
    // Two digits and the NUL that snprintf adds.
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", p[i]);
        s += two;
    }
    return s;
}

// From SMBIOS 2.6 on the first three fields are stored little-endian.
std::string uuid_text(const uint8_t* u, uint8_t revision) {
    // A copy, so that the reordering below reads from bytes it has not overwritten.
    uint8_t b[16];
    std::memcpy(b, u, 16);
    if (revision >= 0x26) {
        // Turns round the four-byte field and the two two-byte fields; bytes 8 to 15 stay as
        // stored. 33 22 11 00 55 44 77 66 becomes 00112233-4455-6677. Before 2.6 the bytes are
        // printed in stored order.
        const uint8_t order[8] = {3, 2, 1, 0, 5, 4, 7, 6};
        for (int i = 0; i < 8; ++i) b[i] = u[order[i]];
    }
    std::string h = hex_bytes(b, 16);
    // The 32 digits are cut into groups of 8, 4, 4, 4 and 12.
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

// The size word: 0 no module, 0xFFFF unknown, bit 15 set for kilobytes,
// 0x7FFF when the extended size (offset 0x1C, MB) holds it.
void add_memory_size(const Table& t, const Structure& s, uint16_t size, Document& out, const char* key) {
    // Has to come before the test of bit 15, which is set in 0xFFFF too: unknown would otherwise
    // be reported as 32767 KB.
    if (size == 0xFFFF) {
        add_none(out, key);
    } else if (size == 0x7FFF && s.length >= 0x20) {
        // Taken from the table, at the structure's own offset; the mask drops the top bit, which
        // is not part of the size.
        add_number(out, key, u32_at(&t.bytes[s.offset + 0x1C]) & 0x7FFFFFFFu);
    } else if (size & 0x8000) {
        // The low 15 bits count kilobytes. 0x8800 is 2048 KB and is reported as the whole number
        // 2; 0x8200 is 512 KB and becomes a decimal, 0.5 with three places.
        unsigned kb = size & 0x7FFF;
        if (kb % 1024 == 0)
            add_number(out, key, kb / 1024);
        else
            add_decimal(out, key, kb / 1024.0, 3);
    } else {
        // Already in megabytes. An empty slot arrives here with 0 and is reported as 0, not as a
        // missing value.
        add_number(out, key, size);
    }
}

// The record gives the value, with two exceptions that also need the table: a string, where the
// record's byte is only the number to look up, and a memory size, which may lie in the extended
// field. The caller has already checked `needs`.
void add_field(const Table& t, const Structure& s, const uint8_t* record, const Field& f, Document& out) {
    const uint8_t* p = record + f.at;
    switch (f.kind) {
        case F_U8: add_number(out, f.key, *p); break;
        case F_U16: add_number(out, f.key, u16_at(p)); break;
        case F_U32: add_number(out, f.key, u32_at(p)); break;
        case F_STRING: add_string(t, s, *p, out, f.key); break;
        case F_UUID: add_text(out, f.key, uuid_text(p, t.revision)); break;
        case F_BYTES8: add_text(out, f.key, hex_bytes(p, 8)); break;
        case F_MEMORY_SIZE: add_memory_size(t, s, u16_at(p), out, f.key); break;
    }
}

void slot_handles(const Table& t, const Structure& s, const uint8_t* record, Document& out) {
    auto r = reinterpret_cast<const DmiMemoryControllerRecord*>(record);
    Document& list = add_array(out, "slot_handles");
    unsigned n = r->slot_count;
    // The handles start at byte 15, two bytes each, so the length limits how many the structure
    // can really hold: length 20 gives (20 - 15) / 2 = 2, even if the count byte says 4. The odd
    // byte left over is the error-correcting byte that may follow them.
    unsigned stored = s.length > 15 ? (s.length - 15u) / 2 : 0;
    if (n > stored) n = stored;
    // The record's array ends here, whatever the structure holds.
    if (n > DMI_MAX_ITEMS) n = DMI_MAX_ITEMS;
    for (unsigned i = 0; i < n; ++i) add_number(list, nullptr, r->slot_handles[i]);
    // Only a structure that ends right after the handles carries it.
    if (s.length == 16 + 2u * r->slot_count) add_number(out, "enabled_error_correcting", r->enabled_error_correcting);
}

void onboard_devices(const Table& t, const Structure& s, const uint8_t* record, Document& out) {
    auto r = reinterpret_cast<const DmiOnboardDevicesRecord*>(record);
    Document& list = add_array(out, "devices");
    // The structure has no count of its own. After the 4 header bytes each device takes two, its
    // type and its string number, so length 8 means two devices.
    unsigned n = (s.length - 4u) / 2;
    if (n > DMI_MAX_ITEMS) n = DMI_MAX_ITEMS;
    for (unsigned i = 0; i < n; ++i) {
        Document& d = add_object(list, nullptr);
        // Bit 7 is the enabled flag and the lower seven bits are the type: 0x83 is type 3,
        // enabled.
        add_number(d, "device_type", r->device_type[i] & 0x7F);
        add_number(d, "enabled", r->device_type[i] >> 7);
        add_string(t, s, r->description_str[i], d, "description");
    }
}

void string_list(const Table& t, const Structure& s, const uint8_t* record, Document& out) {
    auto r = reinterpret_cast<const DmiStringListRecord*>(record);
    Document& list = add_array(out, "strings");
    // The "count" field still shows the full number when the list is cut to DMI_MAX_ITEMS.
    unsigned n = r->count < DMI_MAX_ITEMS ? r->count : DMI_MAX_ITEMS;
    for (unsigned i = 1; i <= n; ++i) {
        std::string raw;
        // These types have no string numbers to look up; their strings are simply 1 to count. One
        // that is missing still gets an entry without a value, so entry i - 1 always belongs to
        // string i.
        if (structure_string(t, s, static_cast<uint8_t>(i), &raw))
            add_text(list, nullptr, utf8_from_cp932(raw.data(), raw.size()));
        else
            add_none(list, nullptr);
    }
}

// The library's walk over the table, as (offset, type, length, handle).
std::vector<Structure> walk_table(const Library& lib, const Table& t) {
    std::vector<Structure> list;
    uint16_t length = static_cast<uint16_t>(t.bytes.size());
    // The library moves this from structure to structure, so it must be kept between calls;
    // `first` is 1 on the first call and 0 afterwards.
    uint16_t offset = 0;
    for (int32_t first = 1; lib.get_structure_index(t.bytes.data(), length, &offset, t.revision, first); first = 0) {
        // The library chose the offset, so the header is checked against the table before its four
        // bytes are read. The structures found so far are kept.
        if (static_cast<size_t>(offset) + HEADER_SIZE > t.bytes.size()) break;
        const uint8_t* p = &t.bytes[offset];
        list.push_back({offset, p[0], p[1], u16_at(p + 2)});
    }
    return list;
}

// The library's records of one type, in table order: one per structure of
// that type that the walk saw.
std::vector<std::vector<uint8_t>> records_of(const Library& lib, const DmiEntryPoint& entry, const DecodedType& d,
                                             size_t count) {
    // GetDmiType goes from one structure of the type to the next and starts over when its last
    // argument is true, so the calls for one type must run together. The first failure ends the
    // list, which may then be shorter than `count`; build_smbios allows for that.
    std::vector<std::vector<uint8_t>> records;
    for (size_t i = 0; i < count; ++i) {
        std::vector<uint8_t> r(d.record_size);
        if (!lib.get_dmi_type(d.type, r.data(), d.record_size, &entry, i == 0)) break;
        records.push_back(std::move(r));
    }
    return records;
}

// The header comes from the walk and is always reported. The decoded fields need both a row in
// DECODED_TYPES and a record; pass null for `record` when none matches.
void add_structure(const Table& t, const Structure& s, const uint8_t* record, Document& list) {
    Document& n = add_object(list, nullptr);
    add_number(n, "handle", s.handle);
    add_number(n, "type", s.type);
    add_number(n, "length", s.length);
    const DecodedType* d = decoded_type(s.type);
    if (!d || !record) return;
    for (size_t i = 0; i < d->field_count; ++i) {
        const Field& f = d->fields[i];
        if (s.length >= f.needs) add_field(t, s, record, f, n);
    }
    if (d->list) d->list(t, s, record, n);
}

}  // namespace

// Reads the entry point, then the raw table, then walks it for the list of structures and fetches
// the decoded records to go with them. Each return of false comes before anything is added to
// `section`, so a failure leaves it as it was.
bool build_smbios(const Library& lib, Document& section) {
    // These members are function pointers, and the section needs all four: one that is null ends
    // it here, before any call.
    if (!lib.get_dmi_information || !lib.get_smbios_structure || !lib.get_structure_index || !lib.get_dmi_type)
        return false;
    DmiEntryPoint entry;
    std::memset(&entry, 0, sizeof entry);
    if (!lib.get_dmi_information(&entry)) return false;
    Table t;
    t.revision = entry.revision;
    // At least one byte, so that data() is a usable pointer even for a table of length 0. The real
    // size is set again after the call, because the walk and the string search take it as their
    // limit.
    t.bytes.resize(entry.table_length ? entry.table_length : 1);
    if (!lib.get_smbios_structure(&entry, t.bytes.data())) return false;
    t.bytes.resize(entry.table_length);

    char version[8];
    // Each half of the BCD byte is one number: 0x27 gives "2.7".
    std::snprintf(version, sizeof version, "%u.%u", entry.revision >> 4, entry.revision & 0x0F);
    add_text(section, "version", version);
    std::vector<Structure> structures = walk_table(lib, t);

    // Records by type; a record goes with the structure of the same place
    // among its type, when their handles agree.
    std::vector<std::vector<uint8_t>> records[256];
    // Types that the walk did not see are not asked for. Their lists stay empty, as do those of
    // types without a row.
    for (const DecodedType& d : DECODED_TYPES) {
        size_t count = 0;
        for (const Structure& s : structures) count += s.type == d.type;
        if (count) records[d.type] = records_of(lib, entry, d, count);
    }
    // How many structures of each type have been passed so far; it gives the next one its place
    // among the records.
    size_t seen[256] = {};
    Document& list = add_array(section, "structures");
    for (const Structure& s : structures) {
        size_t k = seen[s.type]++;
        const uint8_t* record = nullptr;
        // Fails for types that are not decoded and for places after the one where records_of
        // stopped.
        if (k < records[s.type].size()) {
            const uint8_t* r = records[s.type][k].data();
            // A record starts with a copy of the structure's header, so its handle is at byte 2.
            // If the walk and GetDmiType ever count differently, the handles disagree and the
            // structure is reported by its header alone instead of with another one's fields.
            if (u16_at(r + 2) == s.handle) record = r;
        }
        add_structure(t, s, record, list);
    }
    return true;
}

}  // namespace hwreport
