// Portable decoding for the processor export.
#include "processor_decode.h"

namespace {
// Index 0 marks the end of the table, so new entries must go before it and a lookup of 0 finds
// nothing.
struct BrandEntry {
    uint8_t index;
    const char* name;
};
// Brand index of CPUID leaf 1 EBX bits 7..0; ends with index 0.
constexpr BrandEntry cpu_brand_table[] = {
    {1, "Celeron(TM)"}, {2, "Pentium(R)III"}, {3, "Pentium(R)III Xeon(TM)"}, {4, "Pentium(R)III"}, {8, "Pentium(R)4"},
    {14, "Xeon(TM)"},   {0, nullptr},
};

// The lowest byte becomes the first character: 0x756E6547 gives "Genu". No NUL is added; the
// callers do that.
void put_register(uint32_t value, char* out) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
}  // namespace

// The registers are not in alphabetical order: "Genu" comes from EBX, "ineI" from EDX and "ntel"
// from ECX.
void cpu_vendor_string(uint32_t ebx, uint32_t edx, uint32_t ecx, char out[13]) {
    put_register(ebx, out);
    put_register(edx, out + 4);
    put_register(ecx, out + 8);
    out[12] = '\0';
}

void cpu_brand_string(const uint32_t regs[12], char* out, size_t out_size) {
    if (!out || out_size == 0) return;
    char raw[49];
    for (int i = 0; i < 12; ++i) put_register(regs[i], raw + 4 * i);
    raw[48] = '\0';  // the processor ends the string with a NUL; a full one has none
    // The NUL at raw[48] stops the skipping of spaces even when all 48 characters are blank; the
    // result is then empty.
    const char* text = raw;
    while (*text == ' ') ++text;
    size_t n = 0;
    // One byte is kept for the NUL, so an out_size of 8 stores at most 7 characters.
    for (; text[n] && n + 1 < out_size; ++n) {
        unsigned char c = static_cast<unsigned char>(text[n]);
        out[n] = (c >= 0x20 && c <= 0x7E) ? static_cast<char>(c) : '*';
    }
    out[n] = '\0';
}

const char* cpu_brand_table_name(uint8_t index) {
    for (const BrandEntry* e = cpu_brand_table; e->index != 0; ++e) {
        if (e->index == index) return e->name;
    }
    return nullptr;
}

// Only the base fields are taken; the extended family and model bits are not added. Signature
// 0x000306A9 gives type 0, family 6, model 10 and stepping 9.
void cpu_signature_fields(uint32_t eax, CpuInfo* info) {
    info->processor_type = static_cast<uint8_t>((eax >> 12) & 0x3);
    info->family = static_cast<uint8_t>((eax >> 8) & 0xF);
    info->model = static_cast<uint8_t>((eax >> 4) & 0xF);
    info->stepping = static_cast<uint8_t>(eax & 0xF);
}
