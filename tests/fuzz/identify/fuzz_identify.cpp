// Any bytes as an IDENTIFY answer, whole or cut short, and any text range
// in them: nothing is read or written outside the buffers, and the fields
// come out as the library promises (bounded, trimmed, printable).
#include <stdint.h>
#include <string.h>

#include <vector>

#include "ata_identify.h"

namespace {
void require(bool cond) {
    if (!cond) __builtin_trap();
}

void check_cleaned(const char* text, size_t field, bool sanitised, bool leading) {
    size_t n = strnlen(text, field);
    require(n < field);
    if (n > 0) require(text[n - 1] != ' ');
    if (leading && n > 0) require(text[0] != ' ');
    for (size_t i = 0; sanitised && i < n; ++i)
        require(static_cast<unsigned char>(text[i]) >= 0x20 && static_cast<unsigned char>(text[i]) <= 0x7E);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The exact bytes: only a 512-byte answer decodes.
    std::vector<uint8_t> exact(data, data + size);
    IdentifyFields f;
    bool whole = identify_fields(exact.data(), exact.size(), &f);
    require(whole == (size == IDENTIFY_SIZE));

    // Padded or cut to 512 bytes: every field well formed.
    std::vector<uint8_t> answer(data, data + (size < IDENTIFY_SIZE ? size : IDENTIFY_SIZE));
    answer.resize(IDENTIFY_SIZE, 0);
    require(identify_fields(answer.data(), answer.size(), &f));
    check_cleaned(f.model, sizeof f.model, true, false);
    check_cleaned(f.firmware, sizeof f.firmware, true, false);
    check_cleaned(f.serial, sizeof f.serial, false, true);
    require(f.supported_speed <= 7 && f.current_speed <= 15);
    require(f.device_type == 0 || f.device_type == 5);

    // Any range of the raw bytes into a field of any small size.
    if (size >= 3) {
        size_t first = data[0], count = data[1], field = 1 + data[2] % 64;
        std::vector<char> out(field);
        IdentifyTrim trim = (data[2] & 0x80) ? IdentifyTrim::both_ends : IdentifyTrim::trailing_sanitised;
        size_t n = identify_text(exact.data(), exact.size(), first, count, trim, out.data(), out.size());
        require(n < field && out[n] == '\0');
        check_cleaned(out.data(), field, trim == IdentifyTrim::trailing_sanitised, trim == IdentifyTrim::both_ends);
    }
    return 0;
}
