// Texts written back as the language's double-quoted string literals, so that
// the tokenizer reads each literal as exactly the text it came from: for the
// call trace's arguments and results, and for any tool that writes scripts.
//
// Two readers see a literal. Comment removal and the lexer know no
// double-byte characters: every backslash byte (0x5C, also a Shift-JIS trail
// byte) takes the byte after it along, and they drop raw tabs and line
// breaks. The literal decoder then knows the Shift-JIS lead bytes (0x81-0x9F,
// 0xE0-0xEF) and copies each with the byte after it unexamined, and decodes
// \b \f \n \r \t and \X (X itself). So "表" (trail byte 0x5C) closes as
// "表\", and a quote right after such a character is written bare.
#pragma once

#include <cstddef>

// Writes the literal of the NUL-terminated `text`, quotes included, into
// `out` (at most cap - 1 bytes and a NUL; nothing when cap is 0) and returns
// the length of the whole literal, as snprintf does. Every text has one: a
// lead byte that is not followed by a byte the decoder may take as its trail
// is written escaped (\ and the byte), which the decoder reads as one byte.
size_t write_string_literal(char* out, size_t cap, const char* text);
