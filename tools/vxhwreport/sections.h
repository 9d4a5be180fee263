// The report's sections, one row each, in the order they are reported.
#pragma once

#include <cstddef>

#include "document.h"
#include "library.h"
#include "texts.h"

namespace hwreport {

enum SectionKind { SECTION_OBJECT, SECTION_LIST };

enum DriverUse {
    DRIVER_UNUSED,    // the library reads it without the driver
    DRIVER_OPTIONAL,  // through the driver when it runs, else a smaller answer
    DRIVER_REQUIRED,  // nothing without the driver: left out
};

// Fills section (an object or array named after the row); false when the
// library gave nothing, and the section is left out.
typedef bool (*BuildFn)(const Library& lib, Document& section);

struct Section {
    const char* name;  // --section NAME and the JSON member
    TextId title;
    SectionKind kind;
    DriverUse driver;
    const char* export_name;  // the export the section stands on
    BuildFn build;            // null while the library has no record for it
    TextLineFn text_line;     // one line per item in the text report, or null
};

const size_t MAX_SECTIONS = 16;

extern const Section SECTIONS[];
extern const size_t SECTION_COUNT;

bool build_smbios(const Library& lib, Document& section);
bool build_pci(const Library& lib, Document& section);
bool build_memory(const Library& lib, Document& section);
bool build_processor(const Library& lib, Document& section);
bool build_drives(const Library& lib, Document& section);
bool build_network(const Library& lib, Document& section);
bool build_usb(const Library& lib, Document& section);
std::string pci_line(const Document& function);

}  // namespace hwreport
