// Writing script string literals (script_literal.h).
#include "script_literal.h"

namespace {

// Shift-JIS lead bytes as the literal decoder knows them.
bool is_lead_byte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF);
}

// Bytes written as an escape: the lexer drops raw tabs and line breaks.
struct Escape {
    char byte, letter;
};
const Escape ESCAPES[] = {{'\b', 'b'}, {'\f', 'f'}, {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}};

char escape_letter(char c) {
    for (const Escape& e : ESCAPES)
        if (e.byte == c) return e.letter;
    return 0;
}

bool lexer_drops(char c) {
    return c == '\t' || c == '\n' || c == '\r';
}

// The two readers' states while the literal is written: the lexer is about
// to take the next byte along with a backslash byte it just read (pending),
// and the decoder is about to copy the next byte as a trail byte.
struct Writer {
    std::string out;
    bool lexer_pending = false;
    bool decoder_trail = false;

    // A byte written as it is, seen by both readers.
    void raw(unsigned char c) {
        out += static_cast<char>(c);
        if (lexer_pending)
            lexer_pending = false;
        else if (c == '\\')
            lexer_pending = true;
    }

    bool text_byte(unsigned char c) {
        if (c == '\0') return false;
        if (decoder_trail) {
            decoder_trail = false;
            // Copied unexamined by the decoder; the lexer must neither end the
            // string at it nor drop it.
            if (!lexer_pending && (c == '"' || lexer_drops(static_cast<char>(c)))) return false;
            raw(c);
            return true;
        }
        if (char letter = escape_letter(static_cast<char>(c))) {
            raw('\\');
            raw(static_cast<unsigned char>(letter));
        } else if (c == '\\') {
            raw('\\');
            raw('\\');
        } else if (c == '"') {
            // Taken along by a pending backslash byte, a bare quote is text to
            // both readers; otherwise it is escaped.
            if (!lexer_pending) raw('\\');
            raw(c);
        } else {
            raw(c);
            decoder_trail = is_lead_byte(c);
        }
        return true;
    }

    // A backslash byte left pending would take the closing quote along: one
    // more backslash is taken instead, and the decoder reads it together
    // with the closing quote, which it drops. (A text that ends in a lone
    // lead byte leaves nothing pending: the decoder copies the closing quote
    // as its trail byte and drops it.)
    void close() {
        if (lexer_pending) raw('\\');
        out += '"';
    }
};

}  // namespace

bool script_literal(const char* text, size_t length, std::string* literal) {
    Writer w;
    w.out = "\"";
    for (size_t i = 0; i < length; i++)
        if (!w.text_byte(static_cast<unsigned char>(text[i]))) return false;
    w.close();
    *literal = w.out;
    return true;
}

bool script_literal(const std::string& text, std::string* literal) {
    return script_literal(text.data(), text.size(), literal);
}

size_t literal_prefix_length(const std::string& text, size_t token_max) {
    size_t best = 0;
    std::string literal;
    for (size_t end = 0; end <= text.size();) {
        if (!script_literal(text.data(), end, &literal) || literal.size() > token_max) break;
        best = end;
        if (end == text.size()) break;
        end += is_lead_byte(static_cast<unsigned char>(text[end])) && end + 1 < text.size() ? 2 : 1;
    }
    return best;
}
