// The processor: CPUID identification, the brand name (CPUID, the brand
// table or SMBIOS type 4) and a clock measured against the performance counter.
#include "processor.h"

#include "driver.h"
#include "processor_decode.h"
#include "smbios_decode.h"
#include "vxhwapi.h"

#include <cpuid.h>
#include <x86intrin.h>

#include <stdio.h>
#include <string.h>

namespace {
constexpr uint32_t LEAF_VENDOR = 0, LEAF_SIGNATURE = 1, LEAF_DESCRIPTORS = 2;
constexpr uint32_t LEAF_EXTENDED_MAX = 0x80000000u, LEAF_BRAND_FIRST = 0x80000002u, LEAF_BRAND_LAST = 0x80000004u;
constexpr char INTEL_VENDOR[] = "GenuineIntel";
// The brand table leaves this prefix out, so index 1 becomes "Intel(R) Celeron(TM)".
constexpr char INTEL_PREFIX[] = "Intel(R) ";
constexpr char NOT_SUPPORTED[] = "not supported";

constexpr DWORD CLOCK_ATTEMPTS = 5;
constexpr DWORD CLOCK_INTERVAL_DIVISOR = 8;  // an eighth of a second
// With a 10 MHz counter the interval is 1,250,000 counts and the tolerance 250 counts, or 25
// microseconds.
constexpr DWORD CLOCK_TOLERANCE_DIVISOR = 5000;
// 0.1 MHz is 100,000 ticks a second, so 12,500 in an eighth. At 2400 MHz the interval holds
// 300,000,000 ticks, which gives 24000.
constexpr uint64_t TSC_PER_TENTH_MHZ = 12500;  // ticks in 1/8 s per 0.1 MHz

struct Cpuid {
    uint32_t a, b, c, d;
};

void processor_cpuid(uint32_t leaf, uint32_t regs[4]) {
    __cpuid_count(leaf, 0, regs[0], regs[1], regs[2], regs[3]);
}

// One hook for the whole process, with no locking; cpuid() below reads every leaf through it.
CpuidFn cpuid_fn = processor_cpuid;

Cpuid cpuid(uint32_t leaf) {
    uint32_t regs[4] = {};
    cpuid_fn(leaf, regs);
    return Cpuid{regs[0], regs[1], regs[2], regs[3]};
}

// Brand index, and the name when one is asked for (name non-null, 50 bytes).
bool cpu_brand_name(const CpuInfo* info, uint8_t* index, char* name, size_t name_size) {
    // Vendor and leaf1 must already be filled in the record. A null name asks for the index only,
    // and *index is written only on the Intel paths that return true.
    if (strcmp(info->vendor, INTEL_VENDOR) == 0) {
        uint8_t found = static_cast<uint8_t>(info->leaf1[1] & 0xFF);
        if (!name) {
            *index = found;
            return true;
        }
        // An index missing from the table falls through to the SMBIOS processor record.
        const char* table_name = cpu_brand_table_name(found);
        if (table_name) {
            snprintf(name, name_size, "%s%s", INTEL_PREFIX, table_name);
            *index = found;
            return true;
        }
    }
    if (!name) return false;
    DmiEntryPoint entry;
    memset(&entry, 0, sizeof entry);
    DmiProcessorRecord processor;
    // Passing 1 restarts the structure walk, whose position is shared through hw_shared, so a walk
    // the caller has under way loses its place.
    if (GetDmiInformation(&entry) && GetDmiType(SMBIOS_PROCESSOR, &processor, sizeof processor, &entry, 1)) {
        copy_text(name, name_size, processor.version);
        return true;
    }
    // The text is filled in even though the result is false.
    copy_text(name, name_size, NOT_SUPPORTED);
    return false;
}

// Counts time stamp ticks over an eighth of a second of the performance counter and returns units
// of 0.1 MHz. The result is 0 when either counter is unavailable or no attempt was precise enough.
uint32_t cpu_clock() {
    LARGE_INTEGER frequency;
    if (!IsProcessorFeaturePresent(PF_RDTSC_INSTRUCTION_AVAILABLE) || !QueryPerformanceFrequency(&frequency)) return 0;

    HANDLE thread = GetCurrentThread();
    int previous = GetThreadPriority(thread);
    // The top priority makes it less likely that another thread runs between a counter read and
    // its matching time stamp read. It lasts through all attempts, so the restore after the loop
    // must be reached.
    SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
    DWORD interval = frequency.LowPart / CLOCK_INTERVAL_DIVISOR;
    DWORD tolerance = interval / CLOCK_TOLERANCE_DIVISOR;

    uint64_t ticks = 0;
    for (DWORD attempt = 0; attempt < CLOCK_ATTEMPTS && ticks == 0; ++attempt) {
        LARGE_INTEGER start, now;
        QueryPerformanceCounter(&start);
        uint64_t tsc_start = __rdtsc();
        DWORD elapsed;
        do {
            QueryPerformanceCounter(&now);
            // Unsigned subtraction of the low halves survives a wrap: from 0xFFFFFFF0 to 0x10 is
            // 0x20 counts.
            elapsed = now.LowPart - start.LowPart;
        } while (elapsed < interval);
        uint64_t tsc_end = __rdtsc();
        // A large overshoot means the loop was held up and the ticks cover more than the interval,
        // so the attempt is discarded and ticks stays 0 for another try.
        if (elapsed - interval < tolerance) ticks = tsc_end - tsc_start;
    }
    // Back to the caller's own priority (normal unless the caller chose otherwise).
    SetThreadPriority(thread, previous == THREAD_PRIORITY_ERROR_RETURN ? THREAD_PRIORITY_NORMAL : previous);
    return static_cast<uint32_t>(ticks / TSC_PER_TENTH_MHZ);
}
}  // namespace

void use_cpuid(CpuidFn fn) {
    cpuid_fn = fn ? fn : processor_cpuid;
}

// The order matters: leaf1 and vendor are stored before cpu_brand_name reads them back from the
// record.
extern "C" int32_t GetCpuType(CpuInfo* record) {
    if (!record) return 0;
    memset(record, 0, sizeof *record);
    Cpuid leaf0 = cpuid(LEAF_VENDOR);
    // EAX of leaf 0 is the highest standard leaf. Without leaf 1 the call fails and leaves the
    // record zeroed.
    if (leaf0.a < LEAF_SIGNATURE) return 0;

    Cpuid leaf1 = cpuid(LEAF_SIGNATURE);
    const uint32_t sig[4] = {leaf1.a, leaf1.b, leaf1.c, leaf1.d};
    memcpy(record->leaf1, sig, sizeof sig);
    cpu_signature_fields(leaf1.a, record);
    if (leaf0.a >= LEAF_DESCRIPTORS) {
        Cpuid leaf2 = cpuid(LEAF_DESCRIPTORS);
        const uint32_t desc[4] = {leaf2.a, leaf2.b, leaf2.c, leaf2.d};
        memcpy(record->leaf2, desc, sizeof desc);
    }
    cpu_vendor_string(leaf0.b, leaf0.d, leaf0.c, record->vendor);

    // EAX here is the highest extended leaf, so this test ensures that all three brand leaves
    // exist before any is read.
    if (cpuid(LEAF_EXTENDED_MAX).a >= LEAF_BRAND_LAST) {
        uint32_t regs[12];
        for (uint32_t leaf = LEAF_BRAND_FIRST; leaf <= LEAF_BRAND_LAST; ++leaf) {
            Cpuid r = cpuid(leaf);
            // Four registers per leaf: 0x80000003 lands at regs[4] to regs[7].
            uint32_t* at = regs + 4 * (leaf - LEAF_BRAND_FIRST);
            at[0] = r.a, at[1] = r.b, at[2] = r.c, at[3] = r.d;
        }
        cpu_brand_string(regs, record->brand, sizeof record->brand);
    } else {
        uint8_t ignored = 0;
        cpu_brand_name(record, &ignored, record->brand, sizeof record->brand);
    }
    uint8_t index = 0;
    // Asked again without a name, because the call above runs only when the brand leaves are
    // missing. Vendors other than Intel get 0.
    record->brand_index = cpu_brand_name(record, &index, nullptr, 0) ? index : 0;
    record->clock = cpu_clock();

    SYSTEM_INFO system;
    GetSystemInfo(&system);
    record->processors = static_cast<uint8_t>(system.dwNumberOfProcessors & 0xFF);
    return 1;
}
