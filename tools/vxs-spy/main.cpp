// vxs-spy: the window inspector. It lists windows and their controls as the
// runner's built-ins see them and writes the script line that reaches each.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "inventory.h"
#include "report.h"
#include "script_lines.h"
#include "shell.h"
#include "texts.h"
#include "window_search.h"

// What the runner's shell binds at start and the control readers use.
OptionalFunctions optional_functions = {VirtualAllocEx, VirtualFreeEx, SendInput};

namespace {

enum ExitStatus { EXIT_LISTED = 0, EXIT_NONE_MATCHED = 1, EXIT_USAGE = 2 };

struct Options {
    bool json = false;
    const char* title = nullptr;       // null: every visible top-level window
    const char* window_class = nullptr;  // null: any class
};

bool parse(int argc, char** argv, Options* o) {
    int positional = 0;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--json") == 0) {
            o->json = true;
        } else if (strncmp(argv[i], "--", 2) == 0 || positional == 2) {
            return false;
        } else if (positional++ == 0) {
            o->title = argv[i];
        } else {
            o->window_class = argv[i];
        }
    }
    return true;
}

void write_out(const std::string& bytes, FILE* to) {
    fwrite(bytes.data(), 1, bytes.size(), to);
    fflush(to);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (argc >= 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        write_out(spy::console_text(spy::text(spy::TXT_USAGE)), stdout);
        return EXIT_LISTED;
    }
    if (!parse(argc, argv, &o)) {
        write_out(spy::console_text(spy::text(spy::TXT_USAGE)), stderr);
        return EXIT_USAGE;
    }
    std::vector<HWND> handles;
    if (o.title) {
        // One round of getwid's passes, without its wait.
        WindowSearch search = {o.title, o.window_class, nullptr, true, nullptr};
        if (HWND found = search_round(nullptr, &search)) handles.push_back(found);
    } else {
        handles = spy::visible_top_windows();
    }
    std::vector<spy::Window> windows;
    for (HWND h : handles) {
        spy::Window w = spy::inspect_window(h);
        if (!IsWindow(h)) continue;  // closed meanwhile
        spy::write_lines(&w, o.title, o.window_class);
        windows.push_back(w);
    }
    write_out(o.json ? spy::json_report(windows) : spy::text_report(windows), stdout);
    if (windows.empty()) {
        write_out(spy::console_text(spy::text(spy::TXT_NOTHING_FOUND)), stderr);
        return EXIT_NONE_MATCHED;
    }
    return EXIT_LISTED;
}
