// The text and speed fields of an ATA IDENTIFY answer (ATA words are
// little-endian, their text bytes come in pairs swapped).
#include "ata_identify.h"

#include <string.h>

namespace {
// Where each field sits in the 512 bytes.
constexpr size_t SERIAL_FIRST = 20, SERIAL_COUNT = 20;     // words 10-19
// The four text counts and offsets here are even and given in bytes, twice the ATA word number:
// word 23 starts at byte 46.
constexpr size_t FIRMWARE_FIRST = 46, FIRMWARE_COUNT = 8;  // words 23-26
constexpr size_t MODEL_FIRST = 54, MODEL_COUNT = 40;       // words 27-46
constexpr size_t GENERAL_CONFIG_HIGH = 1;                  // word 0, bits 15..8
constexpr size_t CURRENT_SPEED_BYTE = 511;

constexpr uint8_t PACKET_DEVICE_MASK = 0xC0;  // word 0 bits 15..14
constexpr uint8_t PACKET_DEVICE_BITS = 0x80;  // 10b: packet (ATAPI) device
constexpr uint8_t DEVICE_TYPE_DISK = 0;
constexpr uint8_t DEVICE_TYPE_PACKET = 5;
constexpr uint8_t CURRENT_SPEED_MASK = 0x0F;

bool printable(unsigned char c) {
    return c >= 0x20 && c <= 0x7E;
}
}  // namespace

// Scans downwards, so the fastest advertised speed wins: 0x0E (bits 1 to 3) gives 3, while 0x01
// gives 0 because the loop ends before bit 0.
uint8_t ata_speed_code(uint8_t word76_low) {
    for (uint8_t bit = 7; bit >= 1; --bit) {
        if (word76_low & (1u << bit)) return bit;
    }
    return 0;
}

size_t identify_text(const uint8_t* data, size_t size, size_t first, size_t count, IdentifyTrim trim, char* out,
                     size_t out_size) {
    if (!out || out_size == 0) return 0;
    out[0] = '\0';
    if (!data || first >= size) return 0;
    // Since first < size holds by now, the subtraction cannot wrap, whereas testing first + count
    // could overflow.
    if (count > size - first) count = size - first;
    if (count > out_size - 1) count = out_size - 1;
    // Rounding comes after both limits so that out[i + 1] and data[first + i + 1] stay in bounds:
    // room for 20 bytes leaves 19 characters, of which 18 are copied.
    count &= ~static_cast<size_t>(1);  // whole words only

    size_t n = 0;
    for (size_t i = 0; i < count; i += 2) {
        out[i] = static_cast<char>(data[first + i + 1]);
        out[i + 1] = static_cast<char>(data[first + i]);
    }
    out[count] = '\0';
    n = strlen(out);

    while (n > 0 && out[n - 1] == ' ') out[--n] = '\0';
    if (trim == IdentifyTrim::both_ends) {
        size_t lead = 0;
        while (lead < n && out[lead] == ' ') ++lead;
        // The + 1 moves the terminator along. A text of spaces alone is already empty here,
        // because the trailing trim ran first.
        memmove(out, out + lead, n - lead + 1);
        n -= lead;
    } else {
        // Only this mode replaces characters; with both_ends, non-printable bytes stay in the
        // text.
        for (size_t i = 0; i < n; ++i) {
            if (!printable(static_cast<unsigned char>(out[i]))) out[i] = '*';
        }
    }
    return n;
}

bool identify_fields(const uint8_t* data, size_t size, IdentifyFields* out) {
    if (!out) return false;
    // Cleared before the size check, so a refused answer leaves empty texts and zero codes.
    memset(out, 0, sizeof *out);
    if (!data || size != IDENTIFY_SIZE) return false;
    identify_text(data, size, MODEL_FIRST, MODEL_COUNT, IdentifyTrim::trailing_sanitised, out->model,
                  sizeof out->model);
    identify_text(data, size, FIRMWARE_FIRST, FIRMWARE_COUNT, IdentifyTrim::trailing_sanitised, out->firmware,
                  sizeof out->firmware);
    identify_text(data, size, SERIAL_FIRST, SERIAL_COUNT, IdentifyTrim::both_ends, out->serial, sizeof out->serial);
    out->supported_speed = ata_speed_code(data[IDENTIFY_SATA_CAPABILITIES]);
    out->current_speed = data[CURRENT_SPEED_BYTE] & CURRENT_SPEED_MASK;
    // Only the pattern 10b counts as a packet device: 0x85 & 0xC0 is 0x80 and gives 5, while 0x00
    // or 0xC0 gives 0.
    out->device_type =
        (data[GENERAL_CONFIG_HIGH] & PACKET_DEVICE_MASK) == PACKET_DEVICE_BITS ? DEVICE_TYPE_PACKET : DEVICE_TYPE_DISK;
    return true;
}
