// Any bytes as an adapter's inquiry answer: walking every bus's chain as
// the drive enumeration does reads nothing outside the answer and ends.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "drive_decode.h"

namespace {
void require(bool cond) {
    if (!cond) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the bytes given, so that a read past them shows under ASan.
    std::vector<uint8_t> answer(data, data + size);
    unsigned buses = inquiry_bus_count(answer.data(), answer.size());
    require(buses <= 255);
    for (unsigned bus = 0; bus < buses; ++bus) {
        uint32_t first = inquiry_first_entry(answer.data(), answer.size(), bus);
        InquiryEntry e;
        unsigned steps = 0;
        // The chain moves forward by at least one entry header per link.
        while (first && inquiry_entry(answer.data(), answer.size(), first, steps, &e)) {
            require(steps <= size / INQUIRY_ENTRY_HEADER);
            if (!e.has_next) break;
            ++steps;
        }
    }
    char text[41];
    for (size_t field = 0; field < 32; field += 4)
        if (property_text(answer.data(), answer.size(), field, text, sizeof text)) require(strlen(text) < sizeof text);
    return 0;
}
