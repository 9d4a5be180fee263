// pci.h - the in-process seams of the PCI area's clients; the CPUID seam
// they use lives with the processor report.
#pragma once

#include "processor.h"
