// Feeds arbitrary bytes to the SMBIOS code the way the library meets them:
// as an 'RSMB' answer (header, then the table) and as a bare table whose
// first byte is taken as the BCD revision. Every structure type is looked
// up through the whole walk and decoded into a record of exactly its size,
// so that a read or write outside a buffer trips the sanitizers.
#include "smbios_decode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const uint16_t TYPES[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 17, 127};

void exercise(const std::vector<uint8_t>& table, uint8_t revision) {
    const uint16_t length = static_cast<uint16_t>(table.size());
    uint16_t position = 0, offset = 0;
    uint32_t steps = 0;
    while (step_structure(table.data(), length, &position, revision, &offset)) {
        // Every step moves on by at least a structure header.
        if (position < offset + SMBIOS_HEADER_SIZE || ++steps > length) abort();
    }
    for (uint16_t type : TYPES) {
        const DmiDecoder* decoder = dmi_decoder(type);
        uint32_t size = decoder ? decoder->record_size : 1;
        std::vector<uint8_t> record(size);
        position = 0;
        bool first = true;
        uint32_t found = 0;
        while (find_dmi_type(table.data(), length, revision, type, record.data(), size, first, &position)) {
            first = false;
            if (++found > length) abort();  // the walk must end
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint32_t answer_size = size > RSMB_MAX_READ ? RSMB_MAX_READ : static_cast<uint32_t>(size);
    DmiEntryPoint entry;
    std::memset(&entry, 0, sizeof entry);
    if (entry_from_rsmb(data, answer_size, &entry)) {
        if (const uint8_t* t = rsmb_table(data, answer_size, entry.table_length)) {
            exercise(std::vector<uint8_t>(t, t + entry.table_length), entry.revision);
        }
    }
    if (size >= 1) {
        size_t length = size - 1 > 0xFFFF ? 0xFFFF : size - 1;
        exercise(std::vector<uint8_t>(data + 1, data + 1 + length), data[0]);
    }
    if (size >= DMI_ENTRY_SIZE) {
        std::vector<uint8_t> window(data, data + DMI_ENTRY_SIZE);
        is_dmi_entry_point(window.data());
    }
    return 0;
}
