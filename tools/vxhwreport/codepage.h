// Texts between the hardware's code page, UTF-8 and the console's code page.
#pragma once

#include <cstddef>
#include <string>

namespace hwreport {

// A text the hardware gave, in Shift-JIS (code page 932), as UTF-8. Bytes
// that are no character of that code page become U+FFFD; a double-byte
// character is taken as a whole, so a trail byte 0x5C is never a backslash.
std::string utf8_from_cp932(const char* bytes, size_t size);
std::string utf8_from_cp932(const char* text);

// UTF-8 in the console's output code page (the ANSI code page when there is
// no console); characters it lacks become '?'.
std::string console_from_utf8(const std::string& utf8);

}  // namespace hwreport
