// ata_identify.h - the text and speed fields of an ATA IDENTIFY answer.
// Portable (no windows.h), so the decoder also builds natively for unit
// tests and fuzzing.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr size_t IDENTIFY_SIZE = 512;
// The low byte of word 76 (SATA capabilities: the supported link speeds).
constexpr size_t IDENTIFY_SATA_CAPABILITIES = 152;

// What the library takes from one IDENTIFY answer.
struct IdentifyFields {
    char model[41];
    char firmware[9];
    char serial[21];
    uint8_t supported_speed;  // link speed code from word 76
    uint8_t current_speed;    // link speed code the driver leaves in byte 511
    uint8_t device_type;      // 0 disk, 5 packet device
};

// How a text field is cleaned after its bytes are swapped into order.
enum class IdentifyTrim {
    trailing_sanitised,  // trailing spaces removed, non-printables become '*'
    both_ends,           // leading and trailing spaces removed
};

// The supported link speed code: the highest set bit among bits 1 to 7 of
// the low byte of word 76, or 0 when none is set.
uint8_t ata_speed_code(uint8_t word76_low);

// Copies `count` bytes of text starting at byte `first` of an IDENTIFY
// answer of `size` bytes into `out` (room for `out_size` bytes), swapping
// the two bytes of every word. The text ends at its first NUL. Bytes that
// lie outside the answer or do not fit `out` are not read. Returns the
// length of the text written.
size_t identify_text(const uint8_t* data, size_t size, size_t first, size_t count, IdentifyTrim trim, char* out,
                     size_t out_size);

// Fills every field from a whole answer; false (fields empty) when `size`
// is not the 512 bytes of IDENTIFY data.
bool identify_fields(const uint8_t* data, size_t size, IdentifyFields* out);
