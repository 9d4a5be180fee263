// GetCpuType for the tests that hold its clock to a figure. A clock of 0 is
// "not measured": no attempt of the measurement landed within its tolerance,
// which preemption on a busy machine makes likely. Such a test calls it
// again, a few times at most, before it takes the record as it is.
#pragma once

#include "vxhwapi.h"

constexpr int CPU_CLOCK_TRIES = 5;

// The result of the last call; the record holds a measured clock unless
// every call gave 0. `tries_used` (may be null) gets the number of calls.
inline int32_t cpu_type_measured(int32_t (*get_cpu_type)(CpuInfo*), CpuInfo* cpu, int* tries_used = nullptr) {
    int32_t result = 0;
    int tries = 0;
    do {
        result = get_cpu_type(cpu);
        ++tries;
    } while (result == 1 && cpu->clock == 0 && tries < CPU_CLOCK_TRIES);
    if (tries_used) *tries_used = tries;
    return result;
}
