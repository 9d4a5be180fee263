// Every text vxhwreport shows a person: the help, the section titles of the
// text report and the messages on stderr. Spelled here and nowhere else.
#pragma once

#include <initializer_list>
#include <string>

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
    TXT_NOT_MEASURED,  // the processor's clock, when no call measured it
    // The order check. Patterns take texts (%s) only.
    TXT_EXPECT_ONLY,    // pattern: the option that needs --expect
    TXT_FROM_SECTION,   // --section with --from
    TXT_MISSING_FILE,   // pattern: the option
    TXT_CANNOT_READ,    // pattern: the file
    TXT_TOO_LARGE,      // pattern: the file, the limit in MB
    TXT_NOT_UTF8,       // pattern: the file, line, column
    TXT_NOT_JSON,       // pattern: the file, the parser's reason with line and column
    TXT_NAME_TWICE,     // pattern: the file, the name
    TXT_ORDER_NOT_OBJECT,  // pattern: the file
    TXT_NOT_POINTER,    // pattern: the file, the key, the reason
    TXT_NOT_TESTS,      // pattern: the file, the pointer
    TXT_NO_TEST,        // pattern: the file, the pointer
    TXT_UNKNOWN_TEST,   // pattern: the file, the pointer, the test
    TXT_WRONG_OPERAND,  // pattern: the file, the pointer, the test, what it needs
    TXT_BAD_REGEX,      // pattern: the file, the pointer, the expression, the reason
    TXT_NEEDS_NUMBER,
    TXT_NEEDS_TEXT,
    TXT_NEEDS_COUNT,
    TXT_NEEDS_ORDER,
    TXT_OK,
    TXT_NG,
    TXT_GOT,
    TXT_MISSING,
    TXT_NOT_A_NUMBER,
    TXT_NOT_A_TEXT,
    TXT_NOT_A_LIST,
    TXT_ELEMENTS,       // pattern: the number of elements
    TXT_ELEMENTS_HOLD,  // pattern: how many hold, of how many
    TXT_COUNT
};

extern const char* const TEXTS[TXT_COUNT];

// A pattern of TEXTS with each %s replaced by the next of `values`.
std::string filled(TextId id, std::initializer_list<std::string> values);

}  // namespace hwreport
