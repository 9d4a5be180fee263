// drive_decode.cpp - storage answers, read with every offset checked.
#include "drive_decode.h"

#include <string.h>

// ORDER: storage bus type codes.
const char* const drive_bus_type_names[16] = {
    "UNKNOWN", "SCSI",  "ATAPI", "ATA",  "IEEE1394", "SSA", "FIBRE",   "USB",
    "RAID",    "iSCSI", "SAS",   "SATA", "SD",       "MMC", "unknown", "unknown",
};
// ORDER: SCSI peripheral device types (15 stands for 15 and up).
const char* const drive_device_type_names[16] = {
    "HDD",           "TAPE",          "PRINTER", "PROCESSOR", "WRITE ONCE", "CDROM",     "SCANNER", "OPTICAL MEMORY",
    "MEDIA CHANGER", "COMMUNICATION", "ASCIT8",  "ASCIT8",    "ARRAY",      "ENCLOSURE", "RBC",     "UNKNOWN",
};
// ORDER: link speed codes, SATA generation n.
const char* const drive_link_speed_names[8] = {
    "unknown", "1.5Gb/s", "3Gb/s", "6Gb/s", "Gen.4", "Gen.5", "Gen.6", "Gen,7",
};
// Indexed by the result of floppy_type_of_media, whose -1 must be ruled out first.
const char* const floppy_type_names[4] = {"UNKNOWN", "3.5' FDD", "5.25' FDD", "8' FDD"};

// Builds the value byte by byte, so the offset need not be aligned and the host's byte order does
// not matter.
static uint32_t u32_at(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// ---- inquiry data -------------------------------------------------------------

static const size_t BUS_RECORDS = 4, BUS_RECORD_SIZE = 8;

// The count in the answer is capped by the whole records that fit: 20 bytes hold (20 - 4) / 8 = 2
// buses, even if the first byte says 5.
unsigned inquiry_bus_count(const uint8_t* answer, size_t size) {
    if (size < BUS_RECORDS) return 0;
    size_t fit = (size - BUS_RECORDS) / BUS_RECORD_SIZE;
    return answer[0] < fit ? answer[0] : (unsigned)fit;
}

// Testing offset <= size first keeps the subtraction from wrapping. Offset 0 always fails, which
// lets the callers use 0 for "no entry".
static bool entry_fits(size_t size, uint32_t offset) {
    return offset >= BUS_RECORDS && offset <= size && size - offset >= INQUIRY_ENTRY_HEADER;
}

uint32_t inquiry_first_entry(const uint8_t* answer, size_t size, unsigned bus) {
    if (bus >= inquiry_bus_count(answer, size)) return 0;
    // The bus check above keeps this read inside the answer; for bus 1 it takes the four bytes
    // from byte 16.
    uint32_t offset = u32_at(answer + BUS_RECORDS + bus * BUS_RECORD_SIZE + 4);
    return entry_fits(size, offset) ? offset : 0;
}

// The next entry's offset, 0 at the end of the chain.
static uint32_t next_entry(const uint8_t* answer, size_t size, uint32_t offset) {
    // The offset must already have passed entry_fits, whose 12-byte header covers this field.
    uint32_t next = u32_at(answer + offset + 8);
    // Demanding a larger offset each time is what makes every walk end, even when the links form a
    // loop.
    return next > offset && entry_fits(size, next) ? next : 0;
}

bool inquiry_entry(const uint8_t* answer, size_t size, uint32_t first, unsigned steps, InquiryEntry* out) {
    // Also catches the 0 that inquiry_first_entry returns for a bus without entries. On any false
    // return, out is not written.
    if (!entry_fits(size, first)) return false;
    uint32_t offset = first;
    for (unsigned i = 0; i < steps; ++i) {
        offset = next_entry(answer, size, offset);
        if (offset == 0) return false;
    }
    const uint8_t* e = answer + offset;
    memset(out, 0, sizeof *out);
    out->path = e[0];
    out->target = e[1];
    out->lun = e[2];
    // The length is the device's claim, so it is cut to the bytes left in the answer and then to
    // the 36 of out->data; the memset above leaves the rest zero.
    size_t length = u32_at(e + 4);
    size_t room = size - offset - INQUIRY_ENTRY_HEADER;
    if (length > room) length = room;
    if (length > INQUIRY_DATA_SIZE) length = INQUIRY_DATA_SIZE;
    memcpy(out->data, e + INQUIRY_ENTRY_HEADER, length);
    out->has_next = next_entry(answer, size, offset) != 0;
    return true;
}

// ---- text steps ------------------------------------------------------------------

void swap_pairs(char* text, size_t length) {
    size_t even = length & ~(size_t)1;
    for (size_t i = 0; i < even; i += 2) {
        char c = text[i];
        text[i] = text[i + 1];
        text[i + 1] = c;
    }
    // An odd last byte has no partner and is replaced by the terminator: "abcde" with length 5
    // becomes "badc".
    if (length & 1) text[length - 1] = 0;
}

void trim_trailing(char* text) {
    size_t n = strlen(text);
    while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
}

void trim_leading(char* text) {
    size_t skip = strspn(text, " ");
    if (skip) memmove(text, text + skip, strlen(text + skip) + 1);
}

void trim_both(char* text) {
    trim_leading(text);
    trim_trailing(text);
}

void sanitize_text(char* text) {
    for (; *text; ++text)
        if ((unsigned char)*text < 0x20 || (unsigned char)*text > 0x7E) *text = '*';
}

// Does no bounds check of its own: the caller must supply at least first + count bytes.
void identify_swapped(const uint8_t* identify, size_t first, size_t count, char* out) {
    memcpy(out, identify + first, count);
    out[count] = 0;
    swap_pairs(out, count);
    out[strnlen(out, count)] = 0;
    trim_both(out);
}

// A fixed-width field of the inquiry data as text, cut at a NUL.
static void inquiry_field(const uint8_t* inquiry, size_t first, size_t count, char* out) {
    memcpy(out, inquiry + first, count);
    out[count] = 0;
}

void inquiry_model(const uint8_t* inquiry, bool drop_ata, char* out) {
    char vendor[9], product[17];
    inquiry_field(inquiry, 8, 8, vendor);
    inquiry_field(inquiry, 16, 16, product);
    if (drop_ata && strcmp(vendor, "ATA") == 0) vendor[0] = 0;
    trim_trailing(vendor);
    size_t v = strlen(vendor);
    // Seven characters and the space still fit vendor[9]. "WDC" is joined to the product as "WDC
    // ", while a full eight-character vendor gets no separator.
    if (v >= 1 && v <= 7) strcat(vendor, " ");
    strcpy(out, vendor);
    strcat(out, product);
    trim_trailing(out);
    sanitize_text(out);
}

void inquiry_revision(const uint8_t* inquiry, char* out) {
    inquiry_field(inquiry, 32, 4, out);
    sanitize_text(out);
}

void inquiry_vendor_text(const uint8_t* inquiry, size_t size, char* out) {
    size_t n = 0;
    // Size may be smaller than 56: the text then gets shorter, and is empty at 36 or less. A NUL
    // becomes a space here and does not end the text.
    for (size_t i = 36; i < 56 && i < size; ++i) {
        uint8_t b = inquiry[i];
        out[n++] = b < 0x20 || b >= 0x80 ? ' ' : (char)b;
    }
    out[n] = 0;
}

// ---- device property texts ---------------------------------------------------------

bool property_text(const uint8_t* answer, size_t size, size_t field, char* out, size_t out_size) {
    // Set first so that each false return leaves an empty text; out_size must therefore be at
    // least 1.
    out[0] = 0;
    if (field + 4 > size) return false;
    uint32_t offset = u32_at(answer + field);
    if (offset == 0 || offset >= size) return false;
    size_t n = 0;
    // Both limits are tested before the byte is read, so a text without a NUL stops at the
    // answer's end.
    while (offset + n < size && n + 1 < out_size && answer[offset + n]) {
        out[n] = (char)answer[offset + n];
        ++n;
    }
    out[n] = 0;
    return true;
}

void drop_ninth_space(char* text) {
    // "ABCDEFGH IJ" becomes "ABCDEFGHIJ"; only one space is removed, and only at index 8.
    if (strlen(text) > 8 && text[8] == ' ') memmove(text + 8, text + 9, strlen(text + 9) + 1);
}

static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

void decode_serial_text(const char* text, char* out) {
    size_t length = strnlen(text, 40);
    bool plain = false;
    // A letter beyond F or a space cannot be a hexadecimal digit, so finding one shows the text is
    // not encoded.
    for (size_t i = 0; i < 20 && i < length; ++i)
        if ((text[i] >= 'G' && text[i] <= 'Z') || text[i] == ' ') plain = true;
    if (plain) {
        size_t n = length < 20 ? length : 20;
        memcpy(out, text, n);
        out[n] = 0;
    } else {
        // Digits past the text's end count as 0, as other characters do.
        char bytes[20];
        for (size_t i = 0; i < 20; ++i) {
            int high = 2 * i < length ? hex_digit(text[2 * i]) : 0;
            int low = 2 * i + 1 < length ? hex_digit(text[2 * i + 1]) : 0;
            bytes[i] = (char)(high << 4 | low);
        }
        // "3132" decodes to the bytes '1' and '2', which are exchanged to give "21"; the missing
        // digits become NULs that end the text.
        for (size_t i = 0; i < 20; i += 2) {
            out[i] = bytes[i + 1];
            out[i + 1] = bytes[i];
        }
        out[20] = 0;
        out[strnlen(out, 20)] = 0;
    }
    trim_both(out);
}

bool texts_related(const char* a, const char* b) {
    // strstr finds an empty text in any other, so without this test a missing serial or model
    // would match everything.
    if (!*a || !*b) return false;
    return strstr(a, b) != nullptr || strstr(b, a) != nullptr;
}

// ---- floppy media ----------------------------------------------------------------------

int floppy_type_of_media(uint32_t media) {
    // The results index floppy_type_names: media type 2 gives 1, "3.5' FDD", and media type 1
    // gives 2, "5.25' FDD".
    switch (media) {
        case 1:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 15:
        case 16:
        case 19: return 2;
        case 2:
        case 3:
        case 4:
        case 5:
        case 14:
        case 17:
        case 18: return 1;
        case 22: return 3;
        default: return -1;
    }
}
