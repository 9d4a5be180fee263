// A stand-in vxhwapi.dll with the processor only, whose GetCpuType cannot
// measure the clock for its first VX_CLOCK_FAILS calls in a process (clock
// 0, as on a busy machine); a later call measures 1000 MHz times its
// number. Each call appends a line to the file VX_CLOCK_CALLS names, so a
// test counts them.
#define VXHWAPI_BUILD
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vxhwapi.h"

namespace {

const uint32_t CLOCK_PER_CALL = 10000;  // 0.1 MHz units: 1000 MHz
int calls = 0;

void log_call() {
    const char* path = std::getenv("VX_CLOCK_CALLS");
    if (!path) return;
    FILE* f = std::fopen(path, "a");
    if (!f) return;
    std::fputs("GetCpuType\n", f);
    std::fclose(f);
}

}  // namespace

extern "C" {

int32_t StartVxhwService(void) {
    return 1;
}

int32_t StopVxhwService(void) {
    return 1;
}

int32_t GetCpuType(CpuInfo* record) {
    if (!record) return 0;
    log_call();
    ++calls;
    const char* fails = std::getenv("VX_CLOCK_FAILS");
    std::memset(record, 0, sizeof *record);
    std::memcpy(record->vendor, "GenuineIntel", 12);
    std::snprintf(record->brand, sizeof record->brand, "Stand-in CPU, call %d", calls);
    record->family = 6;
    record->processors = 4;
    if (calls > (fails ? std::atoi(fails) : 0)) record->clock = CLOCK_PER_CALL * calls;
    return 1;
}

}  // extern "C"
