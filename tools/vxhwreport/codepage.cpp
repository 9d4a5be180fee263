/*
 * Converts code page 932 text to UTF-8, and UTF-8 to the code page the console shows. The first
 * direction splits the bytes into characters by their ranges, lets Windows map each one to a
 * UTF-16 unit and encodes that unit here, so one bad byte costs a replacement character and not
 * the whole text. The second passes the whole text through UTF-16, measuring each result before
 * filling it.
 */
#include "codepage.h"

#include <windows.h>

#include <cstring>

namespace hwreport {

namespace {

const unsigned SHIFT_JIS_CODE_PAGE = 932;
const wchar_t REPLACEMENT = 0xFFFD;

// The two ranges lie on either side of the single-byte kana, so a first byte is never both.
bool is_lead_byte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
// These values overlap ASCII and the kana, so a trail byte can be told only by its place after a
// lead byte.
bool is_trail_byte(unsigned char b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}
bool is_single_kana(unsigned char b) {
    return b >= 0xA1 && b <= 0xDF;
}

// For example, 0x3042 takes the three-byte branch and gives E3 81 82.
void append_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// One character of code page 932 (one or two bytes) as a UTF-16 unit; the
// replacement character when the code page does not define it.
wchar_t cp932_character(const char* bytes, int size) {
    wchar_t w[2];
    // With this flag an undefined character makes the call return 0, which leads to the
    // replacement below.
    int n = MultiByteToWideChar(SHIFT_JIS_CODE_PAGE, MB_ERR_INVALID_CHARS, bytes, size, w, 2);
    return n == 1 ? w[0] : REPLACEMENT;
}

}  // namespace

// A lead byte at the very end counts as broken, and so does one before a byte that cannot follow
// it: 82 20 gives U+FFFD and then a space.
std::string utf8_from_cp932(const char* bytes, size_t size) {
    std::string out;
    for (size_t i = 0; i < size;) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            i += 1;
        } else if (is_single_kana(b)) {
            append_utf8(out, cp932_character(bytes + i, 1));
            i += 1;
        } else if (is_lead_byte(b) && i + 1 < size && is_trail_byte(static_cast<unsigned char>(bytes[i + 1]))) {
            append_utf8(out, cp932_character(bytes + i, 2));
            i += 2;
        } else {
            // 0x80, 0xA0, 0xFD to 0xFF, or a lead byte without its trail:
            // the trail position is looked at again as a character of its own.
            append_utf8(out, REPLACEMENT);
            i += 1;
        }
    }
    return out;
}

// Stops at the first zero byte, whereas the sized form carries zero bytes through.
std::string utf8_from_cp932(const char* text) {
    return utf8_from_cp932(text, std::strlen(text));
}

std::string console_from_utf8(const std::string& utf8) {
    // The Windows conversion calls reject a length of zero.
    if (utf8.empty()) return utf8;
    UINT code_page = GetConsoleOutputCP();
    if (code_page == 0) code_page = GetACP();
    // Besides saving work, this keeps CP_UTF8 away from the calls below, which do not accept a
    // default character for it.
    if (code_page == CP_UTF8) return utf8;
    int wide = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &w[0], wide);
    int narrow = WideCharToMultiByte(code_page, 0, w.data(), wide, nullptr, 0, "?", nullptr);
    std::string out(static_cast<size_t>(narrow), '\0');
    WideCharToMultiByte(code_page, 0, w.data(), wide, &out[0], narrow, "?", nullptr);
    return out;
}

}  // namespace hwreport
