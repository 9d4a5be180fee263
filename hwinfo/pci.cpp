// PCI functions and their configuration space, SPD bytes, the turbo-memory
// size (all through the driver), memory slots (SMBIOS, else the operating
// system's total) and the processor (CPUID and a measured clock).
#include "pci.h"

#include "driver.h"
#include "pci_decode.h"
#include "vxhwapi.h"

#include <cpuid.h>
#include <x86intrin.h>

#include <stdio.h>
#include <string.h>

namespace {
constexpr uint32_t kPcieBaseLowMask = 0xF0000000u;  // the base is 256 MiB aligned
constexpr size_t kPcieAnswerBaseLow = HWDRV_PCIE_CONFIG_SIZE;
constexpr size_t kPcieAnswerBaseHigh = HWDRV_PCIE_CONFIG_SIZE + 4;

uint32_t load_u32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

bool pcie_base_known() {
    return hw_shared.pcie_config_base[0] != 0 || hw_shared.pcie_config_base[1] != 0;
}

// The stored base is written only while it is unknown.
void learn_pcie_base(uint32_t low, uint32_t high) {
    if (pcie_base_known()) return;
    hw_shared.pcie_config_base[0] = low & kPcieBaseLowMask;
    hw_shared.pcie_config_base[1] = high;
}

// One request on its own open device; false when the device does not open.
bool single_request(DWORD code, void* in, DWORD in_len, void* out, DWORD out_len, BOOL* ok,
                    DWORD* returned) {
    HANDLE device = open_device();
    if (device == INVALID_HANDLE_VALUE) return false;
    *ok = device_request(device, code, in, in_len, out, out_len, returned);
    close_device(device);
    return true;
}
}  // namespace

// ---- PCI -------------------------------------------------------------------

extern "C" int32_t GetPciInfo(PciInfo* record, int32_t first) {
    if (!record) return 0;
    HANDLE device = open_device();
    if (device == INVALID_HANDLE_VALUE) return 0;
    memset(record, 0, sizeof *record);
    PciRecord answer;
    memset(&answer, 0, sizeof answer);
    DWORD returned = 0;
    BOOL ok = device_request(device, first ? IOCTL_HWDRV_PCI_FIRST : IOCTL_HWDRV_PCI_NEXT,
                             nullptr, 0, &answer, sizeof answer, &returned);
    close_device(device);
    if (!ok) return 0;
    decode_pci_function(answer, record);
    return 1;
}

extern "C" int32_t ReadPciBusData(uint8_t bus, uint8_t device, uint8_t function,
                                  uint8_t offset, uint8_t* out, uint8_t count) {
    if (!out) return 0;
    PciRecord request = pci_read_record(bus, device, function);
    uint8_t config[HWDRV_PCI_CONFIG_SIZE] = {};
    BOOL ok = FALSE;
    DWORD returned = 0;
    if (!single_request(IOCTL_HWDRV_PCI_READ, &request, sizeof request, config, sizeof config,
                        &ok, &returned))
        return 0;
    if (!ok || returned == 0) return 0;
    unsigned n = count ? count : HWDRV_PCI_CONFIG_SIZE;
    for (unsigned i = 0; i < n; ++i) {
        unsigned at = offset + i;
        out[i] = at < HWDRV_PCI_CONFIG_SIZE ? config[at] : 0;
    }
    return 1;
}

extern "C" int32_t ReadPciBusDataEx(uint8_t bus, uint8_t device, uint8_t function,
                                    uint8_t* out, uint16_t* length) {
    if (!out || !length) return 0;
    PciRecord request = pci_read_record(bus, device, function);
    request.base_low = hw_shared.pcie_config_base[0];
    request.base_high = hw_shared.pcie_config_base[1];
    static_assert(HWDRV_PCIE_READ_SIZE <= 8192, "answer lives on the stack");
    uint8_t answer[HWDRV_PCIE_READ_SIZE] = {};
    BOOL ok = FALSE;
    DWORD n = 0;
    if (!single_request(IOCTL_HWDRV_PCI_READ, &request, sizeof request, answer, sizeof answer,
                        &ok, &n))
        return 0;
    if (n > HWDRV_PCIE_CONFIG_SIZE) {
        n = HWDRV_PCIE_CONFIG_SIZE;
        learn_pcie_base(load_u32(answer + kPcieAnswerBaseLow), load_u32(answer + kPcieAnswerBaseHigh));
    }
    *length = static_cast<uint16_t>(n);
    if (!ok || n == 0) return 0;
    memcpy(out, answer, n);
    return 1;
}

// ---- SPD and turbo memory ----------------------------------------------------

extern "C" int32_t ReadSPD(uint8_t* out, uint32_t variant) {
    if (!out) return 0;
    SmbusRecord smbus;
    memset(&smbus, 0, sizeof smbus);
    smbus.open = 1;
    smbus.base_low = hw_shared.pcie_config_base[0] & kPcieBaseLowMask;
    smbus.base_high = hw_shared.pcie_config_base[1];

    HANDLE device = open_device();
    if (device == INVALID_HANDLE_VALUE) return 0;
    DWORD returned = 0;
    if (!device_request(device, IOCTL_HWDRV_SMBUS_ACCESS, &smbus, sizeof smbus, &smbus,
                        sizeof smbus, &returned)) {
        close_device(device);
        return 0;
    }
    learn_pcie_base(smbus.base_low, smbus.base_high);

    DWORD code = variant ? IOCTL_HWDRV_SPD_READ_A : IOCTL_HWDRV_SPD_READ_B;
    returned = 0;
    BOOL read = device_request(device, code, &smbus, sizeof smbus, out, HWDRV_SPD_SIZE, &returned);
    int32_t result = (read && returned != 0) ? 1 : 0;

    // Close the access again unless it was open before this call.
    if (smbus.was_open == 0) {
        smbus.open = 0;
        device_request(device, IOCTL_HWDRV_SMBUS_ACCESS, &smbus, sizeof smbus, &smbus,
                       sizeof smbus, &returned);
    }
    close_device(device);
    return result;
}

extern "C" int32_t GetTurboMemorySize(uint32_t* size) {
    if (!size) return 0;
    BOOL ok = FALSE;
    DWORD returned = 0;
    if (!single_request(IOCTL_HWDRV_TURBO_MEMORY, nullptr, 0, size, sizeof *size, &ok, &returned))
        return 0;
    return (ok && returned != 0) ? 1 : 0;
}

// ---- memory ----------------------------------------------------------------

namespace {
constexpr uint16_t kDmiMemoryModule = 6;
constexpr uint16_t kDmiMemoryDevice = 17;
constexpr uint16_t kDmiProcessor = 4;

// Copies a record's string into a fixed field, cut to fit.
void copy_name(char* out, size_t out_size, const char* text) {
    size_t n = strnlen(text, out_size - 1);
    memcpy(out, text, n);
    out[n] = '\0';
}

// Slot sizes are summed without wrapping past the field.
void add_slot(MemoryInfo* record, uint32_t mb) {
    record->total_mb = (record->total_mb > UINT32_MAX - mb) ? UINT32_MAX : record->total_mb + mb;
}

// One slot from one SMBIOS memory record: its name and bank name; returns
// its size in MB.
using SlotFill = uint32_t (*)(const void* dmi, char* name, char* bank);

uint32_t fill_from_device(const void* dmi, char* name, char* bank) {
    const auto* dev = static_cast<const DmiMemoryDeviceRecord*>(dmi);
    copy_name(name, MEMORY_SLOT_NAME, dev->device_locator);
    copy_name(bank, MEMORY_BANK_NAME, dev->bank_locator);
    return memory_device_mb(dev->size);
}

uint32_t fill_from_module(const void* dmi, char* name, char* bank) {
    const auto* module = static_cast<const DmiMemoryModuleRecord*>(dmi);
    copy_name(name, MEMORY_SLOT_NAME, module->socket);
    memory_bank_name(module->bank_connections, bank, MEMORY_BANK_NAME);
    return memory_module_mb(module->installed_size);
}

// Every structure of the type in table order, up to the slot count; false
// when the table has none.
bool memory_slots(MemoryInfo* record, const DmiEntryPoint* entry, uint16_t type, void* dmi,
                  uint32_t dmi_size, SlotFill fill) {
    unsigned slot = 0;
    for (int32_t first = 1; slot < MEMORY_MAX_SLOTS; first = 0, ++slot) {
        if (!GetDmiType(type, dmi, dmi_size, entry, first)) break;
        record->slot_mb[slot] = fill(dmi, record->slot_name[slot], record->bank_name[slot]);
        add_slot(record, record->slot_mb[slot]);
    }
    record->slot_count = static_cast<uint16_t>(slot);
    return slot != 0;
}

bool memory_from_system(MemoryInfo* record) {
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return false;
    record->total_mb = memory_fallback_mb(status.ullTotalPhys);
    return true;
}
}  // namespace

extern "C" int32_t GetMemoryInfo(MemoryInfo* record) {
    if (!record) return 0;
    memset(record, 0, sizeof *record);
    DmiEntryPoint entry;
    memset(&entry, 0, sizeof entry);
    if (GetDmiInformation(&entry)) {
        DmiMemoryDeviceRecord device;
        DmiMemoryModuleRecord module;
        if (memory_slots(record, &entry, kDmiMemoryDevice, &device, sizeof device,
                         fill_from_device) ||
            memory_slots(record, &entry, kDmiMemoryModule, &module, sizeof module,
                         fill_from_module))
            return 1;
        memset(record, 0, sizeof *record);
    }
    return memory_from_system(record) ? 1 : 0;
}

// ---- processor -------------------------------------------------------------

namespace {
constexpr uint32_t kLeafVendor = 0, kLeafSignature = 1, kLeafDescriptors = 2;
constexpr uint32_t kLeafExtendedMax = 0x80000000u, kLeafBrandFirst = 0x80000002u,
                   kLeafBrandLast = 0x80000004u;
constexpr char kIntelVendor[] = "GenuineIntel";
constexpr char kIntelPrefix[] = "Intel(R) ";
constexpr char kNotSupported[] = "not supported";

constexpr DWORD kClockAttempts = 5;
constexpr DWORD kClockIntervalDivisor = 8;     // an eighth of a second
constexpr DWORD kClockToleranceDivisor = 5000;
constexpr uint64_t kTscPerTenthMhz = 12500;    // ticks in 1/8 s per 0.1 MHz

struct Cpuid {
    uint32_t a, b, c, d;
};

void processor_cpuid(uint32_t leaf, uint32_t regs[4]) {
    __cpuid_count(leaf, 0, regs[0], regs[1], regs[2], regs[3]);
}

CpuidFn cpuid_fn = processor_cpuid;

Cpuid cpuid(uint32_t leaf) {
    uint32_t regs[4] = {};
    cpuid_fn(leaf, regs);
    return Cpuid{regs[0], regs[1], regs[2], regs[3]};
}

// Brand index, and the name when one is asked for (name non-null, 50 bytes).
bool cpu_brand_name(const CpuInfo* info, uint8_t* index, char* name, size_t name_size) {
    if (strcmp(info->vendor, kIntelVendor) == 0) {
        uint8_t found = static_cast<uint8_t>(info->leaf1[1] & 0xFF);
        if (!name) {
            *index = found;
            return true;
        }
        const char* table_name = cpu_brand_table_name(found);
        if (table_name) {
            snprintf(name, name_size, "%s%s", kIntelPrefix, table_name);
            *index = found;
            return true;
        }
    }
    if (!name) return false;
    DmiEntryPoint entry;
    memset(&entry, 0, sizeof entry);
    DmiProcessorRecord processor;
    if (GetDmiInformation(&entry) &&
        GetDmiType(kDmiProcessor, &processor, sizeof processor, &entry, 1)) {
        copy_name(name, name_size, processor.version);
        return true;
    }
    copy_name(name, name_size, kNotSupported);
    return false;
}

uint32_t cpu_clock() {
    LARGE_INTEGER frequency;
    if (!IsProcessorFeaturePresent(PF_RDTSC_INSTRUCTION_AVAILABLE) ||
        !QueryPerformanceFrequency(&frequency))
        return 0;

    HANDLE thread = GetCurrentThread();
    int previous = GetThreadPriority(thread);
    SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
    DWORD interval = frequency.LowPart / kClockIntervalDivisor;
    DWORD tolerance = interval / kClockToleranceDivisor;

    uint64_t ticks = 0;
    for (DWORD attempt = 0; attempt < kClockAttempts && ticks == 0; ++attempt) {
        LARGE_INTEGER start, now;
        QueryPerformanceCounter(&start);
        uint64_t tsc_start = __rdtsc();
        DWORD elapsed;
        do {
            QueryPerformanceCounter(&now);
            elapsed = now.LowPart - start.LowPart;
        } while (elapsed < interval);
        uint64_t tsc_end = __rdtsc();
        if (elapsed - interval < tolerance) ticks = tsc_end - tsc_start;
    }
    // Back to the caller's own priority (normal unless the caller chose otherwise).
    SetThreadPriority(thread, previous == THREAD_PRIORITY_ERROR_RETURN ? THREAD_PRIORITY_NORMAL
                                                                        : previous);
    return static_cast<uint32_t>(ticks / kTscPerTenthMhz);
}
}  // namespace

void use_cpuid(CpuidFn fn) { cpuid_fn = fn ? fn : processor_cpuid; }

extern "C" int32_t GetCpuType(CpuInfo* record) {
    if (!record) return 0;
    memset(record, 0, sizeof *record);
    Cpuid leaf0 = cpuid(kLeafVendor);
    if (leaf0.a < kLeafSignature) return 0;

    Cpuid leaf1 = cpuid(kLeafSignature);
    const uint32_t sig[4] = {leaf1.a, leaf1.b, leaf1.c, leaf1.d};
    memcpy(record->leaf1, sig, sizeof sig);
    cpu_signature_fields(leaf1.a, record);
    if (leaf0.a >= kLeafDescriptors) {
        Cpuid leaf2 = cpuid(kLeafDescriptors);
        const uint32_t desc[4] = {leaf2.a, leaf2.b, leaf2.c, leaf2.d};
        memcpy(record->leaf2, desc, sizeof desc);
    }
    cpu_vendor_string(leaf0.b, leaf0.d, leaf0.c, record->vendor);

    if (cpuid(kLeafExtendedMax).a >= kLeafBrandLast) {
        uint32_t regs[12];
        for (uint32_t leaf = kLeafBrandFirst; leaf <= kLeafBrandLast; ++leaf) {
            Cpuid r = cpuid(leaf);
            uint32_t* at = regs + 4 * (leaf - kLeafBrandFirst);
            at[0] = r.a, at[1] = r.b, at[2] = r.c, at[3] = r.d;
        }
        cpu_brand_string(regs, record->brand, sizeof record->brand);
    } else {
        uint8_t ignored = 0;
        cpu_brand_name(record, &ignored, record->brand, sizeof record->brand);
    }
    uint8_t index = 0;
    record->brand_index = cpu_brand_name(record, &index, nullptr, 0) ? index : 0;
    record->clock = cpu_clock();

    SYSTEM_INFO system;
    GetSystemInfo(&system);
    record->processors = static_cast<uint8_t>(system.dwNumberOfProcessors & 0xFF);
    return 1;
}
