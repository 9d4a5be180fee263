// Portable decoding for the PCI, memory and processor exports.
#include "pci_decode.h"

#include <stdio.h>
#include <string.h>

// ---- PCI configuration space ---------------------------------------------

uint16_t pci_u16(const uint8_t* config, size_t offset) {
    return static_cast<uint16_t>(config[offset] | (config[offset + 1] << 8));
}

uint32_t pci_u32(const uint8_t* config, size_t offset) {
    return static_cast<uint32_t>(pci_u16(config, offset)) |
           (static_cast<uint32_t>(pci_u16(config, offset + 2)) << 16);
}

uint32_t pci_bar(const uint8_t* config, unsigned n) { return pci_u32(config, kPciBar0 + 4 * n); }

uint32_t pci_class_code(const uint8_t* config) {
    return (static_cast<uint32_t>(config[kPciClass + 2]) << 16) |
           (static_cast<uint32_t>(config[kPciClass + 1]) << 8) | config[kPciClass];
}

void decode_pci_function(const PciRecord& record, PciInfo* info) {
    memset(info, 0, sizeof *info);
    const uint8_t* config = record.config;
    info->vendor_id = pci_u16(config, kPciVendor);
    info->device_id = pci_u16(config, kPciDevice);
    info->id = (static_cast<uint32_t>(info->vendor_id) << 16) | info->device_id;
    info->class_code = pci_class_code(config);
    info->subsystem_id = pci_u16(config, kPciSubsystem);
    info->subsystem_vendor_id = pci_u16(config, kPciSubsystemVendor);
    info->bus = static_cast<uint8_t>(record.bus);
    info->device = static_cast<uint8_t>(PCI_SLOT_DEVICE(record.slot));
    info->function = static_cast<uint8_t>(PCI_SLOT_FUNCTION(record.slot));
    info->revision = config[kPciRevision];
    info->interrupt_line = config[kPciInterruptLine];
}

PciRecord pci_read_record(uint8_t bus, uint8_t device, uint8_t function) {
    PciRecord record;
    memset(&record, 0, sizeof record);
    record.slot = PCI_SLOT(device, function);
    record.bus = bus;
    return record;
}

// ---- memory ----------------------------------------------------------------

namespace {
constexpr uint16_t kDeviceSizeInKilobytes = 0x8000;
constexpr uint8_t kModuleSizeMask = 0x7F;
constexpr uint8_t kModuleSizeLimit = 0x7D;  // 7D not determinable, 7E disabled, 7F absent
constexpr uint8_t kNoBank = 0x0F;
constexpr uint64_t kBytesPerMb = 1048576;
constexpr uint32_t kFallbackStepMb = 256;
}  // namespace

uint32_t memory_device_mb(uint16_t size) {
    return (size & kDeviceSizeInKilobytes) ? 0 : size;
}

uint32_t memory_module_mb(uint8_t installed_size) {
    unsigned n = installed_size & kModuleSizeMask;
    // 2^n for n up to 124 does not fit a u32; such a module is far past
    // anything real, so it counts as 0 like the special codes.
    if (n >= kModuleSizeLimit || n > 31) return 0;
    return static_cast<uint32_t>(1) << n;
}

void memory_bank_name(uint8_t connections, char* out, size_t out_size) {
    if (!out || out_size == 0) return;
    unsigned high = connections >> 4, low = connections & 0x0F;
    out[0] = '\0';
    if (high != kNoBank && low != kNoBank)
        snprintf(out, out_size, "BANK %u&%u", high, low);
    else if (high != kNoBank)
        snprintf(out, out_size, "BANK %u", high);
    else if (low != kNoBank)
        snprintf(out, out_size, "BANK %u", low);
}

uint32_t memory_fallback_mb(uint64_t physical_bytes) {
    uint64_t mb = physical_bytes / kBytesPerMb;
    return static_cast<uint32_t>((mb / kFallbackStepMb + 1) * kFallbackStepMb);
}

// ---- processor -------------------------------------------------------------

namespace {
struct BrandEntry {
    uint8_t index;
    const char* name;
};
// Brand index of CPUID leaf 1 EBX bits 7..0; ends with index 0.
constexpr BrandEntry cpu_brand_table[] = {
    {1, "Celeron(TM)"},   {2, "Pentium(R)III"},  {3, "Pentium(R)III Xeon(TM)"},
    {4, "Pentium(R)III"}, {8, "Pentium(R)4"},    {14, "Xeon(TM)"},
    {0, nullptr},
};

void put_register(uint32_t value, char* out) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
}  // namespace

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
    const char* text = raw;
    while (*text == ' ') ++text;
    size_t n = 0;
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

void cpu_signature_fields(uint32_t eax, CpuInfo* info) {
    info->processor_type = static_cast<uint8_t>((eax >> 12) & 0x3);
    info->family = static_cast<uint8_t>((eax >> 8) & 0xF);
    info->model = static_cast<uint8_t>((eax >> 4) & 0xF);
    info->stepping = static_cast<uint8_t>(eax & 0xF);
}
