// vxs-check [--utf8] SCRIPT...: reads each script as the runner would and
// checks every statement of it without running anything (runner/exec/
// checker.h). Every fault is printed as the runner's error-log line,
// "[path] [LINE# = n] message", in line order. The messages are Shift-JIS:
// on Windows they are printed in the console's code page, natively as the
// log's own bytes; --utf8 prints UTF-8 instead.
// Exit status: 0 no fault, 1 faults found, 2 a usage error or a script that
// could not be read.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <climits>
#include <cstdlib>
#include <iconv.h>
#endif

#include "checker.h"
#include "executor.h"
#include "host.h"
#include "script.h"
#include "frontend/codestream.h"
#include "frontend/logline.h"
#include "frontend/tokenizer.h"

constexpr int STATUS_CLEAN = 0;
constexpr int STATUS_FAULTS = 1;
constexpr int STATUS_USAGE = 2;

// --- host services ---------------------------------------------------------------

volatile uint32_t stop_requested;

namespace {

struct Finding {
    int64_t line;
    std::string text;  // Shift-JIS
};

std::vector<Finding> findings;

// Nothing is evaluated, so no handler is ever reached.
int never_called(uint64_t) {
    return 0;
}

}  // namespace

// The sink keeps every message and lets the check go on.
int log_error(const char* format, ...) {
    char text[LOG_BUFFER_SIZE];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (n < 0) text[0] = '\0';
    findings.push_back(Finding{current_line, text});
    return 0;
}

uint64_t host_desktop_window() {
    return 0;
}
void host_windows_dir(char buf[256]) {
    buf[0] = '\0';
}
void host_system_dir(char buf[256]) {
    buf[0] = '\0';
}
void host_current_dir(char buf[256]) {
    buf[0] = '\0';
}

const BuiltinHandler host_builtins[BUILTIN_COUNT] = {
    never_called, never_called, never_called, never_called, never_called, never_called, never_called,
    never_called, never_called, never_called, never_called, never_called, never_called, never_called,
    never_called, never_called, never_called, never_called, never_called, never_called, never_called,
    never_called, never_called, never_called, never_called,
};

// --- output ----------------------------------------------------------------------

namespace {

bool utf8_output;

#ifdef _WIN32
std::string recode(const std::string& text, UINT from, UINT to) {
    if (from == to || text.empty()) return text;
    int n = MultiByteToWideChar(from, 0, text.data(), (int)text.size(), nullptr, 0);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(from, 0, text.data(), (int)text.size(), &wide[0], n);
    int m = WideCharToMultiByte(to, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
    std::string out(m, '\0');
    WideCharToMultiByte(to, 0, wide.data(), n, &out[0], m, nullptr, nullptr);
    return out;
}

// The code page lines are printed in: the console's, or Shift-JIS as in the
// error log when there is no console.
UINT output_code_page() {
    if (utf8_output) return CP_UTF8;
    UINT cp = GetConsoleOutputCP();
    return cp != 0 ? cp : 932;
}

std::string shown_message(const std::string& text) {
    return recode(text, 932, output_code_page());
}
std::string shown_path(const std::string& path) {
    return recode(path, GetACP(), output_code_page());
}

std::string full_path(const char* path) {
    char full[MAX_PATH];
    DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
    return n > 0 && n < sizeof full ? std::string(full, n) : std::string(path);
}
#else
std::string shown_message(const std::string& text) {
    if (!utf8_output) return text;
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == (iconv_t)-1) return text;
    std::string out(text.size() * 3 + 1, '\0');
    char* in = const_cast<char*>(text.data());
    size_t in_left = text.size();
    char* to = &out[0];
    size_t out_left = out.size();
    iconv(cd, &in, &in_left, &to, &out_left);
    iconv_close(cd);
    out.resize(out.size() - out_left);
    return out;
}

std::string shown_path(const std::string& path) {
    return path;
}

std::string full_path(const char* path) {
    char full[PATH_MAX];
    return realpath(path, full) ? std::string(full) : std::string(path);
}
#endif

void print_line(const std::string& path, const Finding& f) {
    char line[LOG_BUFFER_SIZE];
    std::string text = shown_message(f.text);
    // Through the log's own formatter, so that the line is the runner's.
    struct Formatter {
        static size_t format(char* out, const char* path, int64_t n, const char* fmt, ...) {
            va_list ap;
            va_start(ap, fmt);
            size_t len = format_log_line(out, LOG_BUFFER_SIZE, path, n, fmt, ap);
            va_end(ap);
            return len;
        }
    };
    size_t len = Formatter::format(line, path.c_str(), f.line, "%s", text.c_str());
    fwrite(line, 1, len, stdout);
}

// In line order, each fault once: the branches the runner may step over are
// read both ways, and both ways may find the same fault.
void print_findings(const std::string& path) {
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    for (size_t i = 0; i < findings.size(); i++) {
        bool seen = false;
        for (size_t j = i; j > 0 && findings[j - 1].line == findings[i].line && !seen; j--)
            seen = findings[j - 1].text == findings[i].text;
        if (!seen) print_line(path, findings[i]);
    }
}

// 1 when the script has faults, 0 when it has none, -1 when it could not be read.
int check_file(const char* name) {
    std::vector<char> text;
    if (!read_script_file(name, &text)) {
        fprintf(stderr, "vxs-check: cannot read %s\n", name);
        return -1;
    }
    reset_front_end();
    reset_executor();
    stop_requested = 0;
    findings.clear();
    check_script_text(text.data(), text.size());
    print_findings(shown_path(full_path(name)));
    return findings.empty() ? 0 : 1;
}

int usage() {
    fprintf(stderr, "usage: vxs-check [--utf8] SCRIPT...\n");
    return STATUS_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);  // each line ends in CR LF already
#endif
    std::vector<const char*> scripts;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--utf8") == 0)
            utf8_output = true;
        else if (argv[i][0] == '-' && argv[i][1] != '\0')
            return usage();
        else
            scripts.push_back(argv[i]);
    }
    if (scripts.empty()) return usage();
    bool faults = false, unreadable = false;
    for (const char* script : scripts) {
        int outcome = check_file(script);
        faults = faults || outcome > 0;
        unreadable = unreadable || outcome < 0;
    }
    fflush(stdout);
    if (unreadable) return STATUS_USAGE;
    return faults ? STATUS_FAULTS : STATUS_CLEAN;
}
