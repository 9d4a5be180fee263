// vxhwreport: the hardware of this PC as vxhwapi.dll beside the program
// sees it, as a text report in the console's code page or, with --json, as
// one JSON document in UTF-8. Everything comes through the library's exports.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "codepage.h"
#include "document.h"
#include "library.h"
#include "sections.h"
#include "texts.h"

using namespace hwreport;

namespace {

enum ExitCode { EXIT_COMPLETE = 0, EXIT_INCOMPLETE = 1, EXIT_USAGE = 2, EXIT_NO_LIBRARY = 3 };

struct Options {
    bool json = false;
    bool help = false;
    bool chosen[MAX_SECTIONS] = {};  // by row of SECTIONS
    bool any_chosen = false;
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
        } else {
            return usage_error(TXT_UNKNOWN_OPTION, a);
        }
    }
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

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse_options(argc, argv, &options)) return EXIT_USAGE;
    if (options.help) {
        std::fputs(TEXTS[TXT_HELP], stdout);
        return EXIT_COMPLETE;
    }

    Library lib;
    char path[MAX_PATH + 16];
    if (!load_library(&lib, path, sizeof path)) {
        std::fprintf(stderr, TEXTS[TXT_NO_LIBRARY], path, GetLastError());
        return EXIT_NO_LIBRARY;
    }
    if (!lib.start_service || !lib.stop_service) {
        std::fprintf(stderr, TEXTS[TXT_NO_LIBRARY], path, static_cast<unsigned long>(ERROR_PROC_NOT_FOUND));
        return EXIT_NO_LIBRARY;
    }

    int status = EXIT_COMPLETE;
    bool driver = false;
    if (wants_driver(lib, options)) {
        driver = lib.start_service() == 1;
        if (!driver) {
            std::fputs(TEXTS[TXT_NO_SERVICE], stderr);
            status = EXIT_INCOMPLETE;
        }
    }

    Node report;
    report.kind = Node::OBJECT;
    for (size_t i = 0; i < SECTION_COUNT; ++i) {
        const Section& s = SECTIONS[i];
        if (!options.chosen[i]) continue;
        if (!available(lib, s)) {
            // Asked for by name, but this library has nothing for it yet.
            if (options.any_chosen) std::fprintf(stderr, TEXTS[TXT_SECTION_ABSENT], s.name);
            continue;
        }
        if (s.driver == DRIVER_REQUIRED && !driver) continue;
        Node section;
        section.kind = s.kind;
        section.key = s.name;
        if (!s.build(lib, section)) {
            std::fprintf(stderr, TEXTS[TXT_SECTION_FAILED], s.name);
            status = EXIT_INCOMPLETE;
            continue;
        }
        report.items.push_back(std::move(section));
    }
    if (driver) lib.stop_service();

    if (options.json) {
        write_out(json_document(report));
    } else {
        std::string text;
        for (const Node& section : report.items) {
            const Section& row = SECTIONS[section_index(section.key.c_str())];
            text += text_section(TEXTS[row.title], section, row.text_line);
        }
        write_out(console_from_utf8(text));
    }
    return status;
}
