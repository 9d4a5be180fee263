/*
 * Keeps the program's messages, titles and result words in one array indexed by TextId, and fills
 * values into those that have places for them. The array is positional: each entry has to stand
 * where its TextId stands in the enum, and the comment above an entry is the only sign of which
 * one it is. Neighbouring string literals join into one, so a comma lost between two entries would
 * merge them and move all later texts up by one place without a compile error. A text with %s
 * places goes through filled(), which puts the values in from left to right, so a reworded text
 * must keep its places in the same order.
 */
#include "texts.h"

namespace hwreport {

// ORDER TextId
const char* const TEXTS[TXT_COUNT] = {
    // TXT_HELP
    "usage: vxhwreport [--json] [--section NAME]...\n"
    "       vxhwreport --expect ORDER.json [--from REPORT.json] [--json]\n"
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
    "  --expect ORDER.json\n"
    "                  checks the report against an order, a JSON object whose\n"
    "                  keys are JSON pointers into the --json report and whose\n"
    "                  values are tests: equals, min, max, contains, matches,\n"
    "                  count, min_count, any, all. One line per test: OK or NG,\n"
    "                  the pointer, the test, the value found (with --json, the\n"
    "                  results as one JSON document)\n"
    "  --from REPORT.json\n"
    "                  with --expect: checks this saved report (from --json)\n"
    "                  instead of this PC; no library or driver is needed\n"
    "  --help          this text\n"
    "\n"
    "Without the driver service the report holds what the library gives\n"
    "without it (the processor, SMBIOS from the firmware table, the memory\n"
    "total).\n"
    "Exit status: 0 complete, 1 incomplete (no driver service, or a section\n"
    "could not be read), 2 wrong command line, 3 vxhwapi.dll not usable.\n"
    "With --expect: 0 every test holds, 1 one does not, 2 wrong command line or\n"
    "a bad order or report file, 3 vxhwapi.dll not usable.\n",
    // TXT_USAGE_HINT
    "usage: vxhwreport [--json] [--section NAME]...\n"
    "       vxhwreport --expect ORDER.json [--from REPORT.json] [--json] (--help explains)\n",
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
    // TXT_NOT_MEASURED
    "not measured",
    // TXT_EXPECT_ONLY
    "vxhwreport: %s goes with --expect\n",
    // TXT_FROM_SECTION
    "vxhwreport: --section does not go with --from (the saved report is checked whole)\n",
    // TXT_MISSING_FILE
    "vxhwreport: %s needs a file name\n",
    // TXT_CANNOT_READ
    "vxhwreport: cannot read %s\n",
    // TXT_TOO_LARGE
    "vxhwreport: %s is larger than %s MB\n",
    // TXT_NOT_UTF8
    "vxhwreport: %s is not UTF-8 text: line %s, column %s\n",
    // TXT_NOT_JSON
    "vxhwreport: %s is not JSON: %s\n",
    // TXT_NAME_TWICE
    "vxhwreport: %s: '%s' is given twice in one object (one would be lost)\n",
    // TXT_ORDER_NOT_OBJECT
    "vxhwreport: %s: an order is a JSON object of pointers and their tests\n",
    // TXT_NOT_POINTER
    "vxhwreport: %s: '%s' is not a JSON pointer: %s\n",
    // TXT_NOT_TESTS
    "vxhwreport: %s: %s: its tests are an object such as {\"equals\": 1}\n",
    // TXT_NO_TEST
    "vxhwreport: %s: %s: no test\n",
    // TXT_UNKNOWN_TEST
    "vxhwreport: %s: %s: unknown test '%s' (tests: equals, min, max, contains, matches,\n"
    "count, min_count, any, all)\n",
    // TXT_WRONG_OPERAND
    "vxhwreport: %s: %s: '%s' needs %s\n",
    // TXT_BAD_REGEX
    "vxhwreport: %s: %s: the regular expression %s does not compile: %s\n",
    // TXT_NEEDS_NUMBER
    "a number",
    // TXT_NEEDS_TEXT
    "a text",
    // TXT_NEEDS_COUNT
    "a whole number from 0",
    // TXT_NEEDS_ORDER
    "an object of pointers and their tests",
    // TXT_OK
    "OK",
    // TXT_NG
    "NG",
    // TXT_GOT
    "got",
    // TXT_MISSING
    "missing",
    // TXT_NOT_A_NUMBER
    "(not a number)",
    // TXT_NOT_A_TEXT
    "(not a text)",
    // TXT_NOT_A_LIST
    "(not a list)",
    // TXT_ELEMENTS
    "%s elements",
    // TXT_ELEMENTS_HOLD
    "%s of %s elements",
};

// Copies the text and puts the next value in for each %s: TXT_ELEMENTS_HOLD with "2" and "5" gives
// "2 of 5 elements". Values are strings, so numbers have to be converted by the caller. The number
// of values is not checked: spare ones are ignored, and a %s with no value left stays in the
// result as it is.
std::string filled(TextId id, std::initializer_list<std::string> values) {
    std::string out;
    // `id` is used as the index without a check, so it has to be a real text and not TXT_COUNT,
    // which is one past the end.
    const char* p = TEXTS[id];
    auto next = values.begin();
    for (; *p; ++p) {
        // %s is the one form it knows. Anything else after a percent sign is copied unchanged,
        // such as the %lu of TXT_NO_LIBRARY, and there is no escape for the percent sign. Looking
        // at p[1] stays inside the text, because after a '%' there is at least the closing NUL.
        if (p[0] == '%' && p[1] == 's' && next != values.end()) {
            // The value goes straight to the result and is not scanned again, so a file name or an
            // option that itself contains %s comes out as it was given and takes no later value.
            // This is what sets it apart from using the outcome as a format once more.
            out += *next++;
            // Steps from the '%' to the 's'; the loop's own step then moves past it.
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace hwreport
