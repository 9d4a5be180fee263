// drive_decode.h - the storage answers behind the drive exports: the
// adapter's inquiry data, device-property texts, serial-number texts and
// floppy media types. Portable (no windows.h): the answers come from
// devices, so every offset in them is checked against the answer's length;
// this builds natively for unit tests and fuzzing.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Name tables of the record's codes, indexed by code.
extern const char* const drive_bus_type_names[16];
extern const char* const drive_device_type_names[16];
extern const char* const drive_link_speed_names[8];
extern const char* const floppy_type_names[4];

// IOCTL_SCSI_GET_INQUIRY_DATA answer: a bus count, 8-byte bus records from
// byte 4 (inquiry-data offset at +4 of each), and chains of inquiry entries
// (path, target, LUN, claimed, u32 data length, u32 next offset, data).
constexpr size_t INQUIRY_ANSWER_SIZE = 2048;
constexpr size_t INQUIRY_ENTRY_HEADER = 12;
constexpr size_t INQUIRY_DATA_SIZE = 36;  // the standard bytes the library reads

struct InquiryEntry {
    uint8_t path;
    uint8_t target;
    uint8_t lun;
    uint8_t data[INQUIRY_DATA_SIZE];  // zero past what the entry carries
    bool has_next;
};

// Number of buses in the answer (those whose record lies inside it).
unsigned inquiry_bus_count(const uint8_t* answer, size_t size);
// Offset of bus `bus`'s first entry, 0 when it has none or the offset
// does not leave room for an entry inside the answer.
uint32_t inquiry_first_entry(const uint8_t* answer, size_t size, unsigned bus);
// The entry `steps` links after the one at `first`. A next offset that does
// not move forward or leaves the answer ends the chain there, so a chain
// that loops or points outside is walked once and ends. False when the
// chain ends before `steps` links.
bool inquiry_entry(const uint8_t* answer, size_t size, uint32_t first, unsigned steps, InquiryEntry* out);

// Text steps on fixed fields.
void swap_pairs(char* text, size_t length);  // exchanges the bytes of each word
void trim_trailing(char* text);
void trim_leading(char* text);
void trim_both(char* text);
void sanitize_text(char* text);  // outside 0x20-0x7E becomes '*'
// `count` bytes of IDENTIFY data from `first`, swapped, cut at a NUL and
// trimmed at both ends, into out (room for count + 1).
void identify_swapped(const uint8_t* identify, size_t first, size_t count, char* out);

// The model of an inquiry entry: vendor (8, dropped when drop_ata is set
// and the field, read up to its first NUL and before trimming, is exactly
// "ATA": a space-padded "ATA     " is kept; trailing spaces removed, one
// space appended to 1-7 characters) then product (16), trailing spaces
// removed, sanitised. out has room for 41.
void inquiry_model(const uint8_t* inquiry, bool drop_ata, char* out);
// The first 4 characters of the product revision, sanitised (out: 9).
void inquiry_revision(const uint8_t* inquiry, char* out);
// INQUIRY bytes 36 to 55 as text: bytes below 0x20 or from 0x80 become
// spaces (out: 21).
void inquiry_vendor_text(const uint8_t* inquiry, size_t size, char* out);

// IOCTL_STORAGE_QUERY_PROPERTY device answer: the text whose offset is the
// u32 at `field` (12 vendor, 16 product, 20 revision, 24 serial), cut at
// its NUL, at the answer's end or at out_size - 1. False when the offset is
// 0 or outside the answer.
constexpr size_t PROPERTY_VENDOR = 12, PROPERTY_PRODUCT = 16, PROPERTY_REVISION = 20, PROPERTY_SERIAL = 24;
bool property_text(const uint8_t* answer, size_t size, size_t field, char* out, size_t out_size);
// A product ID as the matching compares it: character 8 removed when it
// is a space in a text longer than 8.
void drop_ninth_space(char* text);

// A device's serial-number text as the record keeps it (out: 21): taken
// as it is when one of its first 20 bytes is an upper-case letter G to Z or
// a space; otherwise 40 hexadecimal digits (others count as 0), a byte per
// pair, the bytes of each pair of bytes exchanged. Trimmed at both ends.
void decode_serial_text(const char* text, char* out);

// The two texts match: either contains the other (which covers either
// beginning with the other). Empty texts match nothing.
bool texts_related(const char* a, const char* b);

// Floppy type code for a media type, or -1 for a media type that is no
// floppy (it ends the look at that drive's list).
int floppy_type_of_media(uint32_t media_type);

// ---- the standard storage requests, as the library fills them --------------
// Codes (buffered) and the byte positions of the published structures.
constexpr uint32_t IOCTL_SCSI_GET_INQUIRY_DATA_CODE = 0x0004100Cu;
constexpr uint32_t IOCTL_SCSI_MINIPORT_CODE = 0x0004D008u;
constexpr uint32_t IOCTL_SCSI_PASS_THROUGH_CODE = 0x0004D004u;
constexpr uint32_t SMART_GET_VERSION_CODE = 0x00074080u;
constexpr uint32_t SMART_RCV_DRIVE_DATA_CODE = 0x0007C088u;
constexpr uint32_t IOCTL_STORAGE_QUERY_PROPERTY_CODE = 0x002D1400u;
constexpr uint32_t IOCTL_STORAGE_GET_MEDIA_TYPES_CODE = 0x002D0C00u;

constexpr size_t IDENTIFY_BYTES = 512;

// IOCTL_SCSI_MINIPORT identify: the 28-byte control header (length,
// signature, time-out, control code, return code, length), then the
// command block (buffer size, eight registers, drive number).
constexpr size_t MINIPORT_IN_SIZE = 60, MINIPORT_OUT_SIZE = 557;
constexpr uint32_t MINIPORT_HEADER_SIZE = 28, MINIPORT_TIMEOUT = 2000;
constexpr uint32_t MINIPORT_IDENTIFY_CODE = 0x1B0501u, MINIPORT_LENGTH = 529;
constexpr char MINIPORT_SIGNATURE[9] = "SCSIDISK";
constexpr size_t MINIPORT_REGISTERS = 32, MINIPORT_COMMAND = 38, MINIPORT_DRIVE = 40;
constexpr size_t MINIPORT_IDENTIFY_AT = 44;

// SMART: the version answer (device map at byte 3) and the command block.
constexpr size_t SMART_VERSION_SIZE = 24, SMART_DEVICE_MAP = 3;
constexpr size_t SMART_IN_SIZE = 32, SMART_OUT_SIZE = 528;
constexpr size_t SMART_REGISTERS = 4, SMART_SECTOR_COUNT = 5, SMART_SECTOR_NUMBER = 6, SMART_DRIVE_HEAD = 9,
                 SMART_COMMAND = 10, SMART_DRIVE = 12;
constexpr size_t SMART_IDENTIFY_AT = 16;

// Property query: u32 property, u32 query type (0 standard), 4 spare bytes.
constexpr size_t PROPERTY_QUERY_SIZE = 12;
constexpr uint32_t DEVICE_PROPERTY = 0, ADAPTER_PROPERTY = 1;
constexpr size_t ADAPTER_BUS_TYPE = 24;
constexpr uint32_t VOLUME_PROPERTY_SIZE = 512;

// SCSI pass-through (64-bit layout), INQUIRY of 192 bytes.
constexpr uint8_t PASS_THROUGH_SIZE = 56, PASS_THROUGH_SENSE_SIZE = 24, PASS_THROUGH_DATA_SIZE = 192;
constexpr size_t PASS_THROUGH_OUT_SIZE = 284;
constexpr size_t PASS_THROUGH_PATH = 3, PASS_THROUGH_TARGET = 4, PASS_THROUGH_LUN = 5, PASS_THROUGH_CDB_LENGTH = 6,
                 PASS_THROUGH_SENSE_LENGTH = 7, PASS_THROUGH_DATA_IN = 8, PASS_THROUGH_TRANSFER = 12,
                 PASS_THROUGH_TIMEOUT = 16, PASS_THROUGH_DATA_OFFSET = 24, PASS_THROUGH_SENSE_OFFSET = 32,
                 PASS_THROUGH_CDB = 36;
constexpr uint32_t PASS_THROUGH_DATA_AT = 92, PASS_THROUGH_SENSE_AT = 60;

// Media types: up to 32 disk geometries of 24 bytes, media type at +8.
constexpr size_t MEDIA_TYPES_SIZE = 768, GEOMETRY_SIZE = 24, GEOMETRY_MEDIA_TYPE = 8;
