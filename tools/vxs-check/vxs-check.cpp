// vxs-check [--utf8] SCRIPT...: reads each script as the runner would and
// checks every statement of it without running anything (runner/exec/
// checker.h). Every fault is printed as the runner's error-log line,
// "[path] [LINE# = n] message", in line order. The messages are Shift-JIS:
// on Windows they are printed in the console's code page, natively as the
// log's own bytes; --utf8 prints UTF-8 instead, with U+FFFD for bytes that are
// no Shift-JIS character.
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

// The error log's Shift-JIS read character by character (one byte, or a
// lead byte with its trail), so that bytes that are no character of code page
// 932 show as U+FFFD in their place and the rest of the line still shows.
const char UTF8_REPLACEMENT[] = "\xEF\xBF\xBD";

bool is_single_kana(unsigned char b) {
    return b >= 0xA1 && b <= 0xDF;
}
bool is_lead_byte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool is_trail_byte(unsigned char b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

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

struct CharDecoder {
    // One character of code page 932 appended as UTF-8; false when the code
    // page does not define it.
    bool append(const char* bytes, size_t size, std::string* out) {
        wchar_t w[2];
        int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes, (int)size, w, 2);
        if (n != 1) return false;
        char utf8[8];
        int m = WideCharToMultiByte(CP_UTF8, 0, w, 1, utf8, sizeof utf8, nullptr, nullptr);
        out->append(utf8, m);
        return m > 0;
    }
};
#else
struct CharDecoder {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    ~CharDecoder() {
        if (cd != (iconv_t)-1) iconv_close(cd);
    }
    bool append(const char* bytes, size_t size, std::string* out) {
        if (cd == (iconv_t)-1) return false;
        char utf8[8];
        char* in = const_cast<char*>(bytes);
        char* to = utf8;
        size_t in_left = size, out_left = sizeof utf8;
        if (iconv(cd, &in, &in_left, &to, &out_left) == (size_t)-1 || in_left != 0) return false;
        out->append(utf8, sizeof utf8 - out_left);
        return true;
    }
};
#endif

std::string utf8_from_shift_jis(const std::string& text) {
    CharDecoder decoder;
    std::string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char b = (unsigned char)text[i];
        // 0: no character (0x80, 0xA0, 0xFD to 0xFF, a lead byte without its trail)
        size_t width = 0;
        if (b < 0x80 || is_single_kana(b))
            width = 1;
        else if (is_lead_byte(b) && i + 1 < text.size() && is_trail_byte((unsigned char)text[i + 1]))
            width = 2;
        if (b < 0x80)
            out += (char)b;
        else if (width == 0 || !decoder.append(text.data() + i, width, &out))
            out += UTF8_REPLACEMENT;
        i += width == 0 ? 1 : width;
    }
    return out;
}

#ifdef _WIN32
// The code page lines are printed in: the console's, or Shift-JIS as in the
// error log when there is no console.
UINT output_code_page() {
    UINT cp = GetConsoleOutputCP();
    return cp != 0 ? cp : 932;
}

std::string shown_message(const std::string& text) {
    return utf8_output ? utf8_from_shift_jis(text) : recode(text, 932, output_code_page());
}
std::string shown_path(const std::string& path) {
    return recode(path, GetACP(), utf8_output ? CP_UTF8 : output_code_page());
}

std::string full_path(const char* path) {
    char full[MAX_PATH];
    DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
    return n > 0 && n < sizeof full ? std::string(full, n) : std::string(path);
}
#else
std::string shown_message(const std::string& text) {
    return utf8_output ? utf8_from_shift_jis(text) : text;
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
