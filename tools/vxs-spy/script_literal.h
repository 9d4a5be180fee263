// Script texts as the language writes them: a double-quoted string literal
// that the runner's tokenizer reads back as exactly the text. The window
// inspector writes its script lines with it; so will any tool that writes
// scripts.
//
// Two readers see a literal. Comment removal and the lexer know no
// double-byte characters: every backslash byte (0x5C, also a Shift-JIS trail
// byte) takes the byte after it along, so a quote right after such a byte
// does not end the string. The literal decoder then knows the Shift-JIS lead
// bytes (0x81-0x9F, 0xE0-0xEF) and copies each with the byte after it
// unexamined, and decodes \b \f \n \r \t and \X (X itself). The writer below
// follows both at once, byte by byte.
#pragma once

#include <cstddef>
#include <string>

// The literal of `text` (its first `length` bytes), quotes included. False
// when no literal can hold the text: a lead byte followed by a quote, a tab,
// a line feed or a carriage return, or a NUL byte. The literal may be longer
// than one token can be; see literal_prefix_length.
bool script_literal(const char* text, size_t length, std::string* literal);
bool script_literal(const std::string& text, std::string* literal);

// The length of the longest beginning of `text` that ends on a character
// boundary and whose literal is a token of at most `token_max` bytes (the
// tokenizer's limit is 255). The whole length when all of it fits; 0 when
// not even one character does or the text has no literal.
size_t literal_prefix_length(const std::string& text, size_t token_max);
