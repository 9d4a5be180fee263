// processor.h - internal seam of the processor report, for in-process tests.
#pragma once

#include <stdint.h>

// One CPUID leaf (sub-leaf 0): EAX, EBX, ECX, EDX into regs.
typedef void (*CpuidFn)(uint32_t leaf, uint32_t regs[4]);

// Replaces the processor's CPUID instruction; null restores it.
void use_cpuid(CpuidFn fn);
