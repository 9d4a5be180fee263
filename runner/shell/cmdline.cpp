/*
 * Scans text byte by byte without allocating. count_words runs first, since take_last_word needs
 * the offset it finds in the same line; last_backslash works alone on a path.
 */
#include "cmdline.h"

#include <cstring>

namespace {

// Lead bytes of a Shift-JIS double-byte character.
bool is_lead_byte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

}  // namespace

CommandLineWords count_words(const char* line) {
    CommandLineWords words = {0, 0};
    bool inside_quotes = false;
    bool after_blank = true;
    for (size_t i = 0; line[i] != '\0'; ++i) {
        char c = line[i];
        if (c == ' ') {
            // A blank inside quotes starts no word: "a b" c gives count 2 and last_start 6.
            after_blank = !inside_quotes;
            continue;
        }
        if (after_blank) {
            ++words.count;
            words.last_start = i;
        }
        after_blank = false;
        if (c == '"') inside_quotes = !inside_quotes;
    }
    return words;
}

bool take_last_word(const char* line, size_t last_start, char* out, size_t out_size) {
    const char* word = line + last_start;
    size_t len = strlen(word);
    if (len > 0 && word[0] == '"') {
        ++word;
        --len;
    }
    // After a lone quote len is already 0; without the test, len - 1 would wrap around.
    if (len > 0 && word[len - 1] == '"') --len;
    out[0] = '\0';
    if (len >= out_size) return false;
    memcpy(out, word, len);
    out[len] = '\0';
    return true;
}

long last_backslash(const char* path) {
    long found = -1;
    for (long i = 0; path[i] != '\0'; ++i) {
        if (is_lead_byte(static_cast<unsigned char>(path[i]))) {
            // A lead byte right before the NUL has no second byte, and skipping one would run past
            // the end.
            if (path[i + 1] == '\0') break;
            ++i;
            continue;
        }
        if (path[i] == '\\') found = i;
    }
    return found;
}
