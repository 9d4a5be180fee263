// Literals that fit one token (literal_fit.h).
#include "literal_fit.h"

#include "string_literal.h"

namespace {

// Shift-JIS lead bytes as the literal decoder knows them.
bool is_lead_byte(unsigned char c) {
    // Bytes 0xA1 to 0xDF lie between the two ranges because they are single-byte katakana.
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF);
}

// The end of the character that starts at `at`.
size_t character_end(const std::string& text, size_t at) {
    // A lead byte that ends the text counts as one byte, so the result never passes text.size().
    return at + (is_lead_byte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1);
}

size_t literal_length(const std::string& text) {
    return write_string_literal(nullptr, 0, text.c_str());
}

}  // namespace

std::string literal_of(const std::string& text) {
    // The first call only measures; the extra byte leaves room for the terminator, which the
    // resize then drops.
    std::string out(literal_length(text) + 1, '\0');
    out.resize(write_string_literal(&out[0], out.size(), text.c_str()));
    return out;
}

size_t character_prefix_length(const std::string& text, size_t max_bytes) {
    size_t best = 0;
    while (best < text.size()) {
        size_t end = character_end(text, best);
        if (end > max_bytes) break;
        best = end;
    }
    return best;
}

size_t literal_prefix_length(const std::string& text, size_t token_max) {
    if (literal_length(text) <= token_max) return text.size();
    size_t best = 0;
    for (size_t end = 0; end < text.size();) {
        end = character_end(text, end);
        // The escaped literal is measured anew for each prefix, since its length is not the
        // text's: a quote, for example, takes two bytes.
        if (literal_length(text.substr(0, end)) > token_max) break;
        best = end;
    }
    return best;
}
