// Script literals for the inspector's lines: the runner's own literal writer
// (write_string_literal), and the cut that keeps one literal within the
// longest token a script may hold.
#pragma once

#include <cstddef>
#include <string>

// The literal of `text`, quotes included, as the tokenizer reads it back.
std::string literal_of(const std::string& text);

// The length of the longest beginning of `text` that ends on a character
// boundary (as the literal decoder takes double-byte characters) and whose
// literal is a token of at most `token_max` bytes: the whole length when all
// of it fits.
size_t literal_prefix_length(const std::string& text, size_t token_max);

// The length of the longest beginning of `text` of at most `max_bytes` bytes
// that ends on a character boundary.
size_t character_prefix_length(const std::string& text, size_t max_bytes);
