#include "logline.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

static const char LINE_END[] = "\r\n";

// The longest prefix of at most `limit` bytes of `text` that does not end
// inside a Shift-JIS double-byte character, so that a cut text stays readable.
static size_t sjis_cut(const char* text, size_t limit) {
    size_t i = 0;
    while (i < limit && text[i] != '\0') {
        unsigned char c = (unsigned char)text[i];
        bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        size_t width = lead && text[i + 1] != '\0' ? 2 : 1;
        if (i + width > limit) break;
        i += width;
    }
    return i;
}

size_t format_log_line(char* out, size_t cap, const char* script_path, int64_t line, const char* format, va_list ap) {
    if (cap == 0) return 0;
    if (cap > LOG_BUFFER_SIZE) cap = LOG_BUFFER_SIZE;

    char text[LOG_BUFFER_SIZE];
    int n = std::vsnprintf(text, sizeof text, format, ap);
    if (n < 0) n = 0;
    if ((size_t)n >= sizeof text) text[sjis_cut(text, sizeof text - 1)] = '\0';
    if (n == 0) text[0] = '\0';

    char whole[LOG_BUFFER_SIZE];
    n = std::snprintf(whole, sizeof whole, "[%s] [LINE# = %" PRId64 "] %s", script_path ? script_path : "", line, text);
    size_t len = n < 0 ? 0 : (size_t)n;
    if (len > sizeof whole - 1) len = sizeof whole - 1;

    // The line end always goes last; the text before it is cut to what fits.
    size_t room = cap - 1;
    size_t end_len = room < 2 ? room : 2;
    if (len > room - end_len) len = sjis_cut(whole, room - end_len);
    std::memcpy(out, whole, len);
    std::memcpy(out + len, LINE_END, end_len);
    out[len + end_len] = '\0';
    return len + end_len;
}
