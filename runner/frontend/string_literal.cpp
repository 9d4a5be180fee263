// Writing string literals (string_literal.h).
#include "string_literal.h"

namespace {

// Shift-JIS lead bytes as the literal decoder knows them.
bool is_decoder_lead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF);
}

// Bytes written as an escape: the lexer drops raw tabs and line breaks, and
// the other two read better so.
struct Escape {
    char byte, letter;
};
const Escape ESCAPES[] = {{'\b', 'b'}, {'\f', 'f'}, {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}};

char escape_letter(unsigned char c) {
    for (const Escape& e : ESCAPES)
        if (static_cast<unsigned char>(e.byte) == c) return e.letter;
    return 0;
}

// A byte the decoder may copy as a trail byte when the lexer reads it plainly:
// neither the closing quote nor one of the bytes the lexer drops.
bool plain_trail(unsigned char c) {
    return c != '\0' && c != '"' && c != '\t' && c != '\n' && c != '\r';
}

// The literal being written, and what the lexer will do with the next byte:
// take it along with a backslash byte it has just read (pending).
struct Writer {
    char* out;
    size_t cap;
    size_t length = 0;
    bool lexer_pending = false;

    void put(unsigned char c) {
        if (length + 1 < cap) out[length] = static_cast<char>(c);
        length++;
        if (lexer_pending)
            lexer_pending = false;
        else if (c == '\\')
            lexer_pending = true;
    }

    // One byte that the decoder reads on its own (not as a trail byte).
    void single(unsigned char c) {
        if (char letter = escape_letter(c)) {
            put('\\');
            put(static_cast<unsigned char>(letter));
        } else if (c == '\\') {
            put('\\');
            put('\\');
        } else if (c == '"') {
            // Taken along by a pending backslash byte, a bare quote is text to
            // both readers; otherwise it is escaped.
            if (!lexer_pending) put('\\');
            put(c);
        } else if (is_decoder_lead(c)) {
            // Escaped, the decoder reads it as itself and not as a lead byte.
            put('\\');
            put(c);
        } else {
            put(c);
        }
    }

    // A backslash byte left pending would take the closing quote along: one
    // more backslash is taken instead, and the decoder reads it together with
    // the closing quote, which it drops.
    void close() {
        if (lexer_pending) put('\\');
        put('"');
        if (cap > 0) out[length < cap ? length : cap - 1] = '\0';
    }
};

}  // namespace

size_t write_string_literal(char* out, size_t cap, const char* text) {
    Writer w{out, cap};
    w.put('"');
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        // A lead byte with a trail that the lexer reads plainly and keeps: both
        // as they are (a trail 0x5C makes the lexer take the next byte along).
        if (is_decoder_lead(p[0]) && plain_trail(p[1])) {
            w.put(p[0]);
            w.put(p[1]);
            p += 2;
        } else {
            w.single(*p++);
        }
    }
    w.close();
    return w.length;
}
