// Every text vxhwreport shows a person: the help, the section titles of the
// text report and the messages on stderr. Spelled here and nowhere else.
#pragma once

namespace hwreport {

enum TextId {
    TXT_HELP,
    TXT_USAGE_HINT,
    TXT_UNKNOWN_OPTION,   // pattern: the option
    TXT_UNKNOWN_SECTION,  // pattern: the name
    TXT_MISSING_SECTION,  // --section without a name
    TXT_NO_LIBRARY,       // pattern: the library's path, the system error
    TXT_NO_SERVICE,
    TXT_SECTION_FAILED,  // pattern: the section's name
    TXT_SECTION_ABSENT,  // pattern: the section's name
    TXT_TITLE_SMBIOS,
    TXT_TITLE_PCI,
    TXT_TITLE_MEMORY,
    TXT_TITLE_PROCESSOR,
    TXT_TITLE_DRIVES,
    TXT_TITLE_NETWORK,
    TXT_TITLE_USB,
    TXT_NO_VALUE,  // a value the hardware does not give
    TXT_NO_ITEMS,  // an empty list
    TXT_COUNT
};

extern const char* const TEXTS[TXT_COUNT];

}  // namespace hwreport
