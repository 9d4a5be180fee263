// The USB report's conversion of UTF-16 texts into its 256-byte fields,
// in-process, in code page 932: a text whose ANSI form does not fit is cut
// after the last whole character that does.
#include <windows.h>

#include <cstring>
#include <string>

#include "usb.h"
#include "wtest.h"

namespace {
const wchar_t HIRAGANA_A = 0x3042;  // 0x82 0xA0 in code page 932
const char HIRAGANA_A_932[] = "\x82\xA0";

std::string repeated(const char* text, size_t times) {
    std::string s;
    for (size_t i = 0; i < times; ++i) s += text;
    return s;
}

void test_cut() {
    struct Case {
        std::wstring text;
        std::string want;
        const char* what;
    } const cases[] = {
        {L"Kingston", "Kingston", "a text that fits"},
        {std::wstring(255, L'A'), std::string(255, 'A'), "255 characters: all of them"},
        {std::wstring(256, L'A'), std::string(255, 'A'), "256 characters: the first 255"},
        {std::wstring(200, HIRAGANA_A), repeated(HIRAGANA_A_932, 127),
         "200 double-byte characters: 127 of them (254 bytes), not half of the 128th"},
        {L"A" + std::wstring(200, HIRAGANA_A), "A" + repeated(HIRAGANA_A_932, 127),
         "one single-byte and 200 double-byte characters: 255 bytes"},
        {L"", "", "an empty text"},
    };
    for (const Case& c : cases) {
        char field[256];
        std::memset(field, 0x5A, sizeof field);
        usb_ansi_text(c.text.data(), c.text.size(), field, sizeof field);
        size_t n = strnlen(field, sizeof field);
        ok(n < sizeof field && std::string(field, n) == c.want, "%s: %zu bytes", c.what, n);
    }
}
}  // namespace

int main() {
    ok_eq(GetACP(), 932u, "code page");
    test_cut();
    return wtest::finish();
}
