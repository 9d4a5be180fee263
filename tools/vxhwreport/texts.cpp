#include "texts.h"

namespace hwreport {

// ORDER TextId
const char* const TEXTS[TXT_COUNT] = {
    // TXT_HELP
    "usage: vxhwreport [--json] [--section NAME]...\n"
    "\n"
    "Reports the hardware of this PC as vxhwapi.dll (in this program's folder)\n"
    "sees it. The library's driver service is started for the report and\n"
    "stopped at its end; this needs administrator rights.\n"
    "\n"
    "  --json          one JSON document in UTF-8 instead of the text report\n"
    "  --section NAME  only this section; repeat it for more. Sections:\n"
    "                  smbios     SMBIOS structures as the library decodes them\n"
    "                  pci        PCI functions\n"
    "                  memory     memory slots and the total\n"
    "                  processor  the processor\n"
    "                  drives     devices behind the storage adapters\n"
    "                  network    network cards\n"
    "                  usb        USB devices\n"
    "  --help          this text\n"
    "\n"
    "Without the driver service the report holds what the library gives\n"
    "without it (the processor, SMBIOS from the firmware table, the memory\n"
    "total).\n"
    "Exit status: 0 complete, 1 incomplete (no driver service, or a section\n"
    "could not be read), 2 wrong command line, 3 vxhwapi.dll not usable.\n",
    // TXT_USAGE_HINT
    "usage: vxhwreport [--json] [--section NAME]... (--help explains)\n",
    // TXT_UNKNOWN_OPTION
    "vxhwreport: unknown option '%s'\n",
    // TXT_UNKNOWN_SECTION
    "vxhwreport: unknown section '%s'\n",
    // TXT_MISSING_SECTION
    "vxhwreport: --section needs a section name\n",
    // TXT_NO_LIBRARY
    "vxhwreport: cannot use %s (error %lu)\n",
    // TXT_NO_SERVICE
    "vxhwreport: the driver service could not be started (administrator rights and\n"
    "vxhwinfo.sys beside this program are needed); reporting what the library gives\n"
    "without it: the processor, SMBIOS from the firmware table, the memory total\n",
    // TXT_SECTION_FAILED
    "vxhwreport: the library gave no data for section '%s'\n",
    // TXT_SECTION_ABSENT
    "vxhwreport: this library does not provide section '%s'\n",
    // TXT_TITLE_SMBIOS
    "SMBIOS structures",
    // TXT_TITLE_PCI
    "PCI functions",
    // TXT_TITLE_MEMORY
    "Memory",
    // TXT_TITLE_PROCESSOR
    "Processor",
    // TXT_TITLE_DRIVES
    "Drives",
    // TXT_TITLE_NETWORK
    "Network cards",
    // TXT_TITLE_USB
    "USB devices",
    // TXT_NO_VALUE
    "-",
    // TXT_NO_ITEMS
    "(none)",
};

}  // namespace hwreport
