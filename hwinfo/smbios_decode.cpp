// smbios_decode.cpp - entry point checks, the structure walk, string
// resolution and the record decoders. Each decoder is a flat walk over the
// structure's bytes with the offsets in plain sight; field reads past the
// structure's length byte give 0, which is also how the fields that later
// SMBIOS versions added ("only if the length exceeds N") come out empty.
#include "smbios_decode.h"

#include <string.h>

namespace {

const char DMI_ANCHOR[5] = {'_', 'D', 'M', 'I', '_'};

// Types that had no string-set up to SMBIOS 2.0: the next structure follows
// the formatted area directly.
const uint8_t TYPES_WITHOUT_STRINGS_2_0[] = {
    SMBIOS_MEMORY_CONTROLLER,    SMBIOS_EVENT_LOG,
    SMBIOS_MEMORY_ARRAY,         SMBIOS_MEMORY_ERROR_32,
    SMBIOS_ARRAY_MAPPED_ADDRESS, SMBIOS_DEVICE_MAPPED_ADDRESS,
    SMBIOS_POINTING_DEVICE,      SMBIOS_SYSTEM_RESET,
    SMBIOS_HARDWARE_SECURITY,    SMBIOS_POWER_CONTROLS,
    SMBIOS_VOLTAGE_PROBE,        SMBIOS_COOLING_DEVICE,
    SMBIOS_SYSTEM_BOOT,          SMBIOS_MEMORY_ERROR_64,
    SMBIOS_MANAGEMENT_THRESHOLD, SMBIOS_INACTIVE,
    SMBIOS_END_OF_TABLE,
};

const uint32_t MAX_STRING_CHARS = DMI_STRING_SIZE - 1;

// ---- reading the structure ---------------------------------------------------

uint8_t u8(const SmbiosStructure& s, uint32_t at) {
    return at < s.length ? s.bytes[at] : 0;
}

uint16_t u16(const SmbiosStructure& s, uint32_t at) {
    return static_cast<uint16_t>(u8(s, at) | (u8(s, at + 1) << 8));
}

uint32_t u32(const SmbiosStructure& s, uint32_t at) {
    return static_cast<uint32_t>(u16(s, at)) | (static_cast<uint32_t>(u16(s, at + 2)) << 16);
}

// Record fields are written byte by byte: the caller's record need not be
// aligned.
void put_u16(uint8_t* record, uint32_t at, uint16_t value) {
    record[at] = static_cast<uint8_t>(value);
    record[at + 1] = static_cast<uint8_t>(value >> 8);
}

void put_u32(uint8_t* record, uint32_t at, uint32_t value) {
    put_u16(record, at, static_cast<uint16_t>(value));
    put_u16(record, at + 2, static_cast<uint16_t>(value >> 16));
}

void put_header(const SmbiosStructure& s, uint8_t* record) {
    memcpy(record, s.bytes, SMBIOS_HEADER_SIZE);
}

// "The formatted area as stored": the structure's own bytes from its start,
// as many as its length byte says, never more than the record's fixed part.
void put_formatted(const SmbiosStructure& s, uint8_t* record, uint32_t fixed_part) {
    memcpy(record, s.bytes, s.length < fixed_part ? s.length : fixed_part);
}

void put_string(const SmbiosStructure& s, uint8_t number, uint8_t* record, uint32_t at) {
    fetch_string(number, reinterpret_cast<char*>(record + at), s.strings, s.end);
}

// ---- one decoder per type ------------------------------------------------------

void decode_bios(const SmbiosStructure& s, uint8_t* r) {
    put_header(s, r);
    r[4] = u8(s, 0x04);            // vendor str#
    r[5] = u8(s, 0x05);            // version str#
    put_u16(r, 6, u16(s, 0x06));   // starting address segment
    r[8] = u8(s, 0x08);            // release date str#
    r[9] = u8(s, 0x09);            // ROM size
    put_u32(r, 12, u32(s, 0x0A));  // characteristics, low half
    put_u32(r, 16, u32(s, 0x0E));  // characteristics, high half
    r[20] = u8(s, 0x12);           // extension byte 1 (length > 0x12)
    r[21] = u8(s, 0x13);           // extension byte 2 (length > 0x13)
    put_string(s, r[4], r, 22);
    put_string(s, r[5], r, 150);
    put_string(s, r[8], r, 278);
}

void decode_system(const SmbiosStructure& s, uint8_t* r) {
    put_formatted(s, r, 25);      // str# at 4 to 7, UUID 8 to 23, wake-up type 24
    put_string(s, r[4], r, 25);   // manufacturer
    put_string(s, r[5], r, 153);  // product name
    put_string(s, r[6], r, 281);  // version
    put_string(s, r[7], r, 409);  // serial number
}

void decode_baseboard(const SmbiosStructure& s, uint8_t* r) {
    put_formatted(s, r, 8);  // manufacturer, product, version, serial str#
    put_string(s, r[4], r, 8);
    put_string(s, r[5], r, 136);
    put_string(s, r[6], r, 264);
    put_string(s, r[7], r, 392);
}

void decode_enclosure(const SmbiosStructure& s, uint8_t* r) {
    put_header(s, r);
    for (uint32_t at = 4; at <= 12; ++at) {
        r[at] = u8(s, at);  // str#, type, str#, str#, str#, then the states (length > at)
    }
    if (s.length > 0x0D) {
        put_u32(r, 16, u32(s, 0x0D));  // OEM-defined
    }
    put_string(s, r[4], r, 20);   // manufacturer
    put_string(s, r[6], r, 148);  // version
    put_string(s, r[7], r, 276);  // serial number
    put_string(s, r[8], r, 404);  // asset tag
}

void decode_processor(const SmbiosStructure& s, uint8_t* r) {
    put_formatted(s, r, 35);
    put_string(s, u8(s, 0x04), r, 35);   // socket designation
    put_string(s, u8(s, 0x07), r, 163);  // manufacturer
    put_string(s, u8(s, 0x10), r, 291);  // version
    put_string(s, u8(s, 0x20), r, 419);  // serial number (length > 0x20)
    put_string(s, u8(s, 0x21), r, 547);  // asset tag (length > 0x21)
    put_string(s, u8(s, 0x22), r, 675);  // part number (length > 0x22)
}

void decode_memory_controller(const SmbiosStructure& s, uint8_t* r) {
    put_header(s, r);
    for (uint32_t at = 4; at <= 8; ++at) {
        r[at] = u8(s, at);  // error detecting, correcting, interleaves, max size
    }
    put_u16(r, 10, u16(s, 0x09));  // supported speeds
    put_u16(r, 12, u16(s, 0x0B));  // supported memory types
    r[14] = u8(s, 0x0D);           // module voltage
    uint32_t slots = u8(s, 0x0E);
    r[15] = static_cast<uint8_t>(slots);
    // A count that points past the structure yields zero handles there.
    uint32_t copied = slots < DMI_MAX_ITEMS ? slots : DMI_MAX_ITEMS;
    for (uint32_t i = 0; i < copied; ++i) {
        put_u16(r, 16 + 2 * i, u16(s, 15 + 2 * i));
    }
    if (s.length == 16 + 2 * slots) {
        r[144] = u8(s, 15 + 2 * slots);  // enabled error correcting capabilities
    }
}

void decode_memory_module(const SmbiosStructure& s, uint8_t* r) {
    put_header(s, r);
    r[4] = u8(s, 0x04);           // socket designation str#
    r[5] = u8(s, 0x05);           // bank connections
    r[6] = u8(s, 0x06);           // current speed
    put_u16(r, 8, u16(s, 0x07));  // current memory type
    r[10] = u8(s, 0x09);          // installed size
    r[11] = u8(s, 0x0A);          // enabled size
    put_string(s, r[4], r, 12);
}

void decode_cache(const SmbiosStructure& s, uint8_t* r) {
    put_header(s, r);
    r[4] = u8(s, 0x04);            // socket designation str#
    put_u16(r, 6, u16(s, 0x05));   // configuration
    put_u16(r, 8, u16(s, 0x07));   // maximum size
    put_u16(r, 10, u16(s, 0x09));  // installed size
    put_u16(r, 12, u16(s, 0x0B));  // supported SRAM type
    put_u16(r, 14, u16(s, 0x0D));  // current SRAM type
    r[16] = u8(s, 0x0F);           // speed (length > 0x0F)
    r[17] = u8(s, 0x10);           // error correction type (length > 0x10)
    r[18] = u8(s, 0x11);           // system cache type (length > 0x11)
    r[19] = u8(s, 0x12);           // associativity (length > 0x12)
    put_string(s, r[4], r, 20);
}

void decode_port_connector(const SmbiosStructure& s, uint8_t* r) {
    put_formatted(s, r, 9);
    put_string(s, r[4], r, 9);    // internal reference designator
    put_string(s, r[6], r, 137);  // external reference designator
}

void decode_slot(const SmbiosStructure& s, uint8_t* r) {
    put_header(s, r);
    for (uint32_t at = 4; at <= 8; ++at) {
        r[at] = u8(s, at);  // designation str#, type, bus width, usage, length
    }
    put_u16(r, 10, u16(s, 0x09));  // slot ID
    r[12] = u8(s, 0x0B);           // characteristics 1
    r[13] = u8(s, 0x0C);           // characteristics 2 (length > 0x0C)
    put_string(s, r[4], r, 14);
}

void decode_onboard_devices(const SmbiosStructure& s, uint8_t* r) {
    put_header(s, r);
    uint32_t devices = (s.length - SMBIOS_HEADER_SIZE) / 2;
    if (devices > DMI_MAX_ITEMS) {
        devices = DMI_MAX_ITEMS;
    }
    for (uint32_t i = 0; i < devices; ++i) {
        r[4 + i] = u8(s, 4 + 2 * i);   // device type
        r[68 + i] = u8(s, 5 + 2 * i);  // description str#
        put_string(s, r[68 + i], r, 132 + DMI_STRING_SIZE * i);
    }
}

void decode_string_list(const SmbiosStructure& s, uint8_t* r) {
    put_formatted(s, r, 5);  // string count at 4
    uint32_t count = r[4] < DMI_MAX_ITEMS ? r[4] : DMI_MAX_ITEMS;
    for (uint32_t i = 0; i < count; ++i) {
        put_string(s, static_cast<uint8_t>(i + 1), r, 5 + DMI_STRING_SIZE * i);
    }
}

void decode_memory_device(const SmbiosStructure& s, uint8_t* r) {
    put_header(s, r);
    put_u16(r, 4, u16(s, 0x04));   // physical memory array handle
    put_u16(r, 6, u16(s, 0x06));   // memory error information handle
    put_u16(r, 8, u16(s, 0x08));   // total width
    put_u16(r, 10, u16(s, 0x0A));  // data width
    put_u16(r, 12, u16(s, 0x0C));  // size
    for (uint32_t at = 14; at <= 18; ++at) {
        r[at] = u8(s, at);  // form factor, device set, locator str#s, memory type
    }
    put_u16(r, 20, u16(s, 0x13));  // type detail
    if (s.length > 21) {
        put_u16(r, 22, u16(s, 0x15));  // speed
    }
    for (uint32_t at = 24; at <= 27; ++at) {
        r[at] = u8(s, at - 1);  // manufacturer, serial, asset tag, part number str#
    }
    put_string(s, r[16], r, 28);   // device locator
    put_string(s, r[17], r, 156);  // bank locator
    put_string(s, r[24], r, 284);  // manufacturer
    put_string(s, r[25], r, 412);  // serial number
    put_string(s, r[26], r, 540);  // asset tag
    put_string(s, r[27], r, 668);  // part number
}

const DmiDecoder DECODERS[] = {
    {SMBIOS_BIOS, sizeof(DmiBiosRecord), decode_bios},
    {SMBIOS_SYSTEM, sizeof(DmiSystemRecord), decode_system},
    {SMBIOS_BASEBOARD, sizeof(DmiBaseboardRecord), decode_baseboard},
    {SMBIOS_ENCLOSURE, sizeof(DmiEnclosureRecord), decode_enclosure},
    {SMBIOS_PROCESSOR, sizeof(DmiProcessorRecord), decode_processor},
    {SMBIOS_MEMORY_CONTROLLER, sizeof(DmiMemoryControllerRecord), decode_memory_controller},
    {SMBIOS_MEMORY_MODULE, sizeof(DmiMemoryModuleRecord), decode_memory_module},
    {SMBIOS_CACHE, sizeof(DmiCacheRecord), decode_cache},
    {SMBIOS_PORT_CONNECTOR, sizeof(DmiPortConnectorRecord), decode_port_connector},
    {SMBIOS_SYSTEM_SLOT, sizeof(DmiSlotRecord), decode_slot},
    {SMBIOS_ONBOARD_DEVICES, sizeof(DmiOnboardDevicesRecord), decode_onboard_devices},
    {SMBIOS_OEM_STRINGS, sizeof(DmiStringListRecord), decode_string_list},
    {SMBIOS_CONFIG_OPTIONS, sizeof(DmiStringListRecord), decode_string_list},
    {SMBIOS_MEMORY_DEVICE, sizeof(DmiMemoryDeviceRecord), decode_memory_device},
};

// ---- the walk ----------------------------------------------------------------------

bool has_no_string_set(uint8_t type, uint8_t string_count, uint8_t revision) {
    if (revision > DMI_REVISION_2_0) {
        return false;
    }
    if (type == SMBIOS_OEM_STRINGS || type == SMBIOS_CONFIG_OPTIONS) {
        return string_count == 0;
    }
    for (uint8_t t : TYPES_WITHOUT_STRINGS_2_0) {
        if (t == type) {
            return true;
        }
    }
    return false;
}

// From the first byte after a formatted area to just after the double NUL
// that ends its string-set, never beyond length.
uint32_t skip_string_set(const uint8_t* table, uint32_t length, uint32_t pos) {
    if (pos < length && table[pos] != 0) {
        while (pos < length && table[pos] != 0) {
            while (pos < length && table[pos] != 0) {
                ++pos;
            }
            ++pos;  // the string's NUL
        }
        ++pos;  // the empty string that ends the set
    } else {
        pos += 2;  // an empty set is two NULs
    }
    return pos < length ? pos : length;
}

}  // namespace

bool is_dmi_entry_point(const uint8_t* bytes) {
    if (memcmp(bytes, DMI_ANCHOR, sizeof DMI_ANCHOR) != 0) {
        return false;
    }
    uint8_t sum = 0;
    for (uint32_t i = 0; i < DMI_CHECKSUM_SPAN; ++i) {
        sum = static_cast<uint8_t>(sum + bytes[i]);
    }
    return sum == 0;
}

bool entry_from_rsmb(const uint8_t* answer, uint32_t answer_size, DmiEntryPoint* entry) {
    if (answer == nullptr || answer_size < RSMB_HEADER_SIZE) {
        return false;
    }
    uint8_t major = answer[1];
    uint8_t minor = answer[2];
    entry->table_length = static_cast<uint16_t>(answer[4] | (answer[5] << 8));
    entry->table_address = 0;
    entry->structure_count = 0;
    entry->revision = static_cast<uint8_t>(major * 16 + (minor & 0x0F));
    return true;
}

const uint8_t* rsmb_table(const uint8_t* answer, uint32_t answer_size, uint32_t table_length) {
    if (answer == nullptr || answer_size < RSMB_HEADER_SIZE || answer_size - RSMB_HEADER_SIZE < table_length) {
        return nullptr;
    }
    return answer + RSMB_HEADER_SIZE;
}

bool step_structure(const uint8_t* table, uint16_t length, uint16_t* position, uint8_t revision, uint16_t* offset) {
    uint32_t pos = *position;
    if (pos >= length) {
        *offset = 0;
        return false;
    }
    uint32_t formatted = pos + SMBIOS_HEADER_SIZE <= length ? table[pos + 1] : 0;
    if (formatted < SMBIOS_HEADER_SIZE || pos + formatted > length) {
        // A broken structure ends the walk: nothing after it can be trusted.
        *position = length;
        *offset = 0;
        return false;
    }
    uint8_t type = table[pos];
    uint8_t string_count = formatted > 4 ? table[pos + 4] : 0;
    uint32_t next = pos + formatted;
    if (!has_no_string_set(type, string_count, revision)) {
        next = skip_string_set(table, length, next);
    }
    *position = static_cast<uint16_t>(next);
    *offset = static_cast<uint16_t>(pos);
    return true;
}

SmbiosStructure structure_at(const uint8_t* table, uint16_t length, uint16_t offset) {
    SmbiosStructure s;
    s.bytes = table + offset;
    s.length = table[offset + 1];
    s.strings = s.bytes + s.length;
    s.end = table + length;
    return s;
}

void fetch_string(uint8_t number, char* dest, const uint8_t* strings, const uint8_t* end) {
    if (number == 0) {
        return;
    }
    const uint8_t* p = strings;
    for (uint32_t n = 1;; ++n) {
        if (p >= end || *p == 0) {
            return;  // the set ended before string `number`
        }
        const uint8_t* stop = p;
        while (stop < end && *stop != 0) {
            ++stop;
        }
        if (n == number) {
            while (p < stop && *p == ' ') {
                ++p;
            }
            while (stop > p && stop[-1] == ' ') {
                --stop;
            }
            uint32_t count = static_cast<uint32_t>(stop - p);
            if (count > MAX_STRING_CHARS) {
                count = MAX_STRING_CHARS;
            }
            for (uint32_t i = 0; i < count; ++i) {
                uint8_t c = p[i];
                dest[i] = (c < 0x20 || c > 0x7E) ? '*' : static_cast<char>(c);
            }
            dest[count] = '\0';
            return;
        }
        p = stop + 1;
    }
}

const DmiDecoder* dmi_decoder(uint16_t type) {
    for (const DmiDecoder& d : DECODERS) {
        if (d.type == type) {
            return &d;
        }
    }
    return nullptr;
}

int32_t find_dmi_type(const uint8_t* table, uint16_t length, uint8_t revision, uint16_t type, void* record,
                      uint32_t record_size, bool first, uint16_t* position) {
    if (first) {
        *position = 0;
    }
    uint16_t offset = 0;
    do {
        if (!step_structure(table, length, position, revision, &offset)) {
            return 0;
        }
    } while (table[offset] != type);

    const DmiDecoder* decoder = dmi_decoder(type);
    if (decoder == nullptr) {
        return 1;
    }
    if (record == nullptr || record_size < decoder->record_size) {
        return 0;
    }
    uint8_t* out = static_cast<uint8_t*>(record);
    memset(out, 0, decoder->record_size);
    decoder->decode(structure_at(table, length, offset), out);
    return 1;
}
