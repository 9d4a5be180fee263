// Recording stand-ins for the services vxs.exe gives the interpreter core.
#include "testhost.h"

#include <cstdarg>
#include <cstring>

#include "exec/host.h"
#include "frontend/codestream.h"
#include "frontend/logline.h"

// Holds the host's state in plain globals: the testhost_ setters write them, and the host_
// functions and log_error read them back while a script runs. log_error formats each line with the
// current script path and current_line, then appends it to log_lines. It also reads
// stop_requested, defined here, to remember how long the log was when the first line after a stop
// arrived. Since all this outlives a single run, testhost_reset has to come between runs that must
// not affect each other.
volatile uint32_t stop_requested;

namespace {

const char DEFAULT_SCRIPT_PATH[] = "script.vxs";
const char DEFAULT_WINDOWS_DIR[] = "C:\\windows";
const char DEFAULT_SYSTEM_DIR[] = "C:\\windows\\system32";
const char DEFAULT_CURRENT_DIR[] = "C:\\scripts";
const uint64_t DEFAULT_DESKTOP_WINDOW = 0x10010;

std::string script_path = DEFAULT_SCRIPT_PATH;
std::vector<std::string> log_lines;
constexpr size_t NO_STOP_SEEN = ~size_t(0);
// Zero cannot mean "not seen", because a stop may precede the very first line.
size_t lines_before_stop = NO_STOP_SEEN;  // log_lines when a line was first logged with a stop requested
uint64_t desktop_window = DEFAULT_DESKTOP_WINDOW;
std::string windows_dir = DEFAULT_WINDOWS_DIR;
std::string system_dir = DEFAULT_SYSTEM_DIR;
std::string current_dir = DEFAULT_CURRENT_DIR;

// Like the real host: a NUL-terminated path cut to the 256-byte buffer.
void copy_path(char buf[256], const std::string& path) {
    // At most 255 bytes are copied, leaving the last one for the NUL: a 300-byte path keeps its
    // first 255.
    size_t n = path.size() < 255 ? path.size() : 255;
    std::memcpy(buf, path.data(), n);
    buf[n] = '\0';
}

}  // namespace

int log_error(const char* format, ...) {
    char line[LOG_BUFFER_SIZE];
    va_list ap;
    va_start(ap, format);
    size_t len = format_log_line(line, sizeof line, script_path.c_str(), current_line, format, ap);
    va_end(ap);
    // Taken before the append, so the line being logged is not counted: with two lines held, the
    // third one sets this to 2. Later lines leave it alone.
    if (stop_requested && lines_before_stop == NO_STOP_SEEN) lines_before_stop = log_lines.size();
    log_lines.emplace_back(line, len);
    return 0;
}

uint64_t host_desktop_window() {
    return desktop_window;
}
void host_windows_dir(char buf[256]) {
    copy_path(buf, windows_dir);
}
void host_system_dir(char buf[256]) {
    copy_path(buf, system_dir);
}
void host_current_dir(char buf[256]) {
    copy_path(buf, current_dir);
}

void testhost_set_script_path(const char* path) {
    script_path = path;
}
// Refers to the live log, so a caller that needs the lines after a clear must copy them.
const std::vector<std::string>& testhost_log() {
    return log_lines;
}
size_t testhost_lines_before_stop() {
    return lines_before_stop == NO_STOP_SEEN ? log_lines.size() : lines_before_stop;
}
// Leaves stop_requested as it is; while that is still set, the next line logged records a count of
// 0.
void testhost_clear_log() {
    log_lines.clear();
    lines_before_stop = NO_STOP_SEEN;
}
void testhost_set_desktop_window(uint64_t handle) {
    desktop_window = handle;
}
void testhost_set_windows_dir(const char* path) {
    windows_dir = path;
}
void testhost_set_system_dir(const char* path) {
    system_dir = path;
}
void testhost_set_current_dir(const char* path) {
    current_dir = path;
}

void testhost_reset() {
    script_path = DEFAULT_SCRIPT_PATH;
    testhost_clear_log();
    desktop_window = DEFAULT_DESKTOP_WINDOW;
    windows_dir = DEFAULT_WINDOWS_DIR;
    system_dir = DEFAULT_SYSTEM_DIR;
    current_dir = DEFAULT_CURRENT_DIR;
    stop_requested = 0;
}
