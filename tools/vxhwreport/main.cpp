// vxhwreport: the hardware of this PC as vxhwapi.dll beside the program
// sees it, as a text report in the console's code page or, with --json, as
// one JSON document in UTF-8. Everything comes through the library's exports.
// With --expect it checks that report, or a saved one, against an order.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "codepage.h"
#include "document.h"
#include "expect.h"
#include "library.h"
#include "sections.h"
#include "texts.h"

using namespace hwreport;

namespace {

enum ExitCode { EXIT_COMPLETE = 0, EXIT_INCOMPLETE = 1, EXIT_USAGE = 2, EXIT_NO_LIBRARY = 3 };
// With --expect.
enum OrderExitCode { EXIT_ORDER_HOLDS = 0, EXIT_ORDER_FAILS = 1 };

struct Options {
    bool json = false;
    bool help = false;
    bool chosen[MAX_SECTIONS] = {};  // by row of SECTIONS
    bool any_chosen = false;
    const char* expect = nullptr;  // the order file
    const char* from = nullptr;    // a saved report instead of this PC
};

int section_index(const char* name) {
    for (size_t i = 0; i < SECTION_COUNT; ++i)
        if (std::strcmp(SECTIONS[i].name, name) == 0) return static_cast<int>(i);
    return -1;
}

bool usage_error(TextId id, const char* what) {
    std::fprintf(stderr, TEXTS[id], what);
    std::fputs(TEXTS[TXT_USAGE_HINT], stderr);
    return false;
}

// The file name after an option such as --expect.
bool file_argument(int argc, char** argv, int* i, const char** file) {
    if (*i + 1 >= argc) return usage_error(TXT_MISSING_FILE, argv[*i]);
    *file = argv[++*i];
    return true;
}

bool parse_options(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--json") == 0) {
            o->json = true;
        } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0 || std::strcmp(a, "/?") == 0) {
            o->help = true;
        } else if (std::strcmp(a, "--section") == 0) {
            if (i + 1 >= argc) return usage_error(TXT_MISSING_SECTION, "");
            int k = section_index(argv[++i]);
            if (k < 0) return usage_error(TXT_UNKNOWN_SECTION, argv[i]);
            o->chosen[k] = true;
            o->any_chosen = true;
        } else if (std::strcmp(a, "--expect") == 0) {
            if (!file_argument(argc, argv, &i, &o->expect)) return false;
        } else if (std::strcmp(a, "--from") == 0) {
            if (!file_argument(argc, argv, &i, &o->from)) return false;
        } else {
            return usage_error(TXT_UNKNOWN_OPTION, a);
        }
    }
    if (o->from && !o->expect) return usage_error(TXT_EXPECT_ONLY, "--from");
    if (o->from && o->any_chosen) return usage_error(TXT_FROM_SECTION, "");
    if (!o->any_chosen)
        for (size_t i = 0; i < SECTION_COUNT; ++i) o->chosen[i] = true;
    return true;
}

// A section that the library can give: its records exist and it exports
// what the section stands on.
bool available(const Library& lib, const Section& s) {
    return s.build && has_export(lib, s.export_name);
}

bool wants_driver(const Library& lib, const Options& o) {
    for (size_t i = 0; i < SECTION_COUNT; ++i)
        if (o.chosen[i] && available(lib, SECTIONS[i]) && SECTIONS[i].driver != DRIVER_UNUSED) return true;
    return false;
}

void write_out(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

// A message in UTF-8 on stderr, in the console's code page.
void write_error(const std::string& utf8) {
    std::string bytes = console_from_utf8(utf8);
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
}

// EXIT_COMPLETE with the library bound, or EXIT_NO_LIBRARY after saying why.
int open_library(Library* lib) {
    char path[MAX_PATH + 16];
    if (!load_library(lib, path, sizeof path)) {
        std::fprintf(stderr, TEXTS[TXT_NO_LIBRARY], path, GetLastError());
        return EXIT_NO_LIBRARY;
    }
    if (!lib->start_service || !lib->stop_service) {
        std::fprintf(stderr, TEXTS[TXT_NO_LIBRARY], path, static_cast<unsigned long>(ERROR_PROC_NOT_FOUND));
        return EXIT_NO_LIBRARY;
    }
    return EXIT_COMPLETE;
}

// The chosen sections into report; EXIT_INCOMPLETE when one is missing.
int collect_report(const Library& lib, const Options& options, Document* report) {
    int status = EXIT_COMPLETE;
    bool driver = false;
    if (wants_driver(lib, options)) {
        driver = lib.start_service() == 1;
        if (!driver) {
            std::fputs(TEXTS[TXT_NO_SERVICE], stderr);
            status = EXIT_INCOMPLETE;
        }
    }
    *report = Document::object();
    for (size_t i = 0; i < SECTION_COUNT; ++i) {
        const Section& s = SECTIONS[i];
        if (!options.chosen[i]) continue;
        if (!available(lib, s)) {
            // Asked for by name, but this library has nothing for it yet.
            if (options.any_chosen) std::fprintf(stderr, TEXTS[TXT_SECTION_ABSENT], s.name);
            continue;
        }
        if (s.driver == DRIVER_REQUIRED && !driver) continue;
        Document section = s.kind == SECTION_LIST ? Document::array() : Document::object();
        if (!s.build(lib, section)) {
            std::fprintf(stderr, TEXTS[TXT_SECTION_FAILED], s.name);
            status = EXIT_INCOMPLETE;
            continue;
        }
        (*report)[s.name] = std::move(section);
    }
    if (driver) lib.stop_service();
    return status;
}

// A JSON file of at most `limit` bytes; false after saying what is wrong.
bool read_json_file(const char* path, size_t limit, Document* out) {
    std::string bytes, error;
    if (read_file(path, limit, &bytes, &error) && parse_json(bytes, path, out, &error)) return true;
    write_error(error);
    return false;
}

int check_against_order(const Options& options) {
    Document order, report;
    std::vector<Expectation> expectations;
    std::string error;
    if (!read_json_file(options.expect, ORDER_MAX_BYTES, &order)) return EXIT_USAGE;
    if (!read_order(order, options.expect, &expectations, &error)) {
        write_error(error);
        return EXIT_USAGE;
    }
    if (options.from) {
        if (!read_json_file(options.from, REPORT_MAX_BYTES, &report)) return EXIT_USAGE;
    } else {
        Library lib;
        int status = open_library(&lib);
        if (status != EXIT_COMPLETE) return status;
        // An incomplete report was said on stderr; its missing parts are NG.
        collect_report(lib, options, &report);
    }
    std::vector<Result> results = check_order(expectations, report);
    if (options.json)
        write_out(json_document(results_document(results)));
    else
        write_out(console_from_utf8(results_text(results)));
    return all_hold(results) ? EXIT_ORDER_HOLDS : EXIT_ORDER_FAILS;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse_options(argc, argv, &options)) return EXIT_USAGE;
    if (options.help) {
        std::fputs(TEXTS[TXT_HELP], stdout);
        return EXIT_COMPLETE;
    }
    if (options.expect) return check_against_order(options);

    Library lib;
    int status = open_library(&lib);
    if (status != EXIT_COMPLETE) return status;
    Document report;
    status = collect_report(lib, options, &report);
    if (options.json) {
        write_out(json_document(report));
    } else {
        std::string text;
        for (const auto& section : report.items()) {
            const Section& row = SECTIONS[section_index(section.key().c_str())];
            text += text_section(TEXTS[row.title], section.value(), row.text_line);
        }
        write_out(console_from_utf8(text));
    }
    return status;
}
