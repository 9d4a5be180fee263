/*
 * Bounded text routines that decide what the command line and an executable name mean. Both
 * decisions compare against word lists from the tables through same_text_nocase, which folds ASCII
 * letters only. No state is kept between calls, and results go into buffers the caller owns.
 */
#include "options.h"

namespace vxci {

namespace {

wchar_t fold_ascii(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

}  // namespace

bool same_text_nocase(const wchar_t* a, const wchar_t* b) {
    for (; *a && *b; ++a, ++b) {
        if (fold_ascii(*a) != fold_ascii(*b)) return false;
    }
    // The loop stops at the first terminator, so a prefix fails here: "cmd" against "cmd.exe"
    // compares 0 with '.'.
    return *a == *b;
}

bool copy_text(wchar_t* dst, size_t capacity, const wchar_t* src) {
    if (capacity == 0) return false;
    size_t i = 0;
    for (; src[i] && i + 1 < capacity; ++i) dst[i] = src[i];
    dst[i] = 0;
    // With capacity 4, "abcd" stops at i = 3 on 'd' and reports a cut; "abc" stops on its
    // terminator.
    return src[i] == 0;
}

OptionKind take_option(const wchar_t* command_line, wchar_t option[OPTION_CHARS]) {
    option[0] = 0;
    if (!command_line || !command_line[0]) return OPTION_NONE;
    // The first character stays even when it is a space; the word ends at the
    // first space after it.
    size_t end = 1;
    while (command_line[end] && command_line[end] != L' ') ++end;
    // The terminator needs a place too, so a word of exactly OPTION_CHARS characters is already
    // refused.
    if (end >= OPTION_CHARS) return OPTION_INVALID;
    for (size_t i = 0; i < end; ++i) option[i] = command_line[i];
    option[end] = 0;
    for (size_t i = 0; i < OPTION_WORD_COUNT; ++i) {
        if (same_text_nocase(option, OPTION_WORDS[i].word)) return OPTION_WORDS[i].kind;
    }
    return OPTION_INVALID;
}

bool is_prompt_name(const wchar_t* exe_name) {
    for (size_t i = 0; i < PROMPT_NAME_COUNT; ++i) {
        if (same_text_nocase(exe_name, PROMPT_NAMES[i])) return true;
    }
    return false;
}

size_t fill_pattern(const wchar_t* pattern, const wchar_t* const* args, size_t count, wchar_t* out, size_t capacity) {
    if (capacity == 0) return 0;
    size_t len = 0, next_arg = 0;
    auto put = [&](wchar_t c) {
        if (len + 1 < capacity) out[len++] = c;
    };
    for (const wchar_t* p = pattern; *p; ++p) {
        if (p[0] == L'%' && p[1] == L's') {
            const wchar_t* arg = next_arg < count && args[next_arg] ? args[next_arg] : L"";
            ++next_arg;
            for (; *arg; ++arg) put(*arg);
            // Skips the 's'; the loop's own step passes the '%'.
            ++p;
        } else {
            put(*p);
        }
    }
    out[len] = 0;
    return len;
}

}  // namespace vxci
