// The two scanners over the loaded text: comment removal and the lexer.
// Neither knows double-byte characters; both count line feeds into
// current_line.
#include <cstring>

#include "tokenizer.h"

namespace {

char* script_text;   // the loaded text, not NUL-terminated
size_t text_length;  // its length (shortened by strip_comments)
// scan and scan_left change together, so scan + scan_left stays at the end of the text;
// rewind_scan resets both.
const char* scan;    // next unread byte
size_t scan_left;    // bytes left from scan

void rewind_scan() {
    scan = script_text;
    scan_left = text_length;
}

bool is_blank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_quote(unsigned char c) {
    return c == '"' || c == '\'';
}

// Bytes that form operator tokens, and the second bytes each one may take.
struct OperatorStart {
    char first;
    const char* seconds;
};
// An empty seconds string means the mark is one byte long. For '<' the entry "<=" lists two
// choices, so the lexer can form <, << and <=.
const OperatorStart operator_starts[] = {
    {'%', ""},  {'(', ""},  {')', ""},  {'*', ""},  {',', ""},  {'/', ""},   {';', ""},
    {'[', ""},  {']', ""},  {'^', ""},  {'{', ""},  {'}', ""},  {'~', ""},   {'!', "="},
    {'=', "="}, {'&', "&"}, {'+', "+"}, {'-', "-"}, {'|', "|"}, {'<', "<="}, {'>', ">="},
};

const OperatorStart* operator_start(unsigned char c) {
    for (const OperatorStart& op : operator_starts)
        if ((unsigned char)op.first == c) return &op;
    return nullptr;
}

// strip_comments counts here too, so tokenize_script sets current_line back to 1 before the lexer
// counts the same line feeds again.
void count_line(unsigned char c) {
    if (c == '\n') current_line++;
}

}  // namespace

// A null text gets length 0, whatever length says, so the loops of both scanners end at once.
void set_script_text(char* text, size_t length) {
    script_text = text;
    text_length = text ? length : 0;
    rewind_scan();
}

size_t script_length() {
    return text_length;
}

void rewind_script() {
    rewind_scan();
}

// --- comment removal ------------------------------------------------------------

int strip_comments() {
    enum { CODE, DOUBLE_QUOTED, SINGLE_QUOTED, BLOCK_COMMENT, LINE_COMMENT } state = CODE;
    const char* in = script_text;
    const char* end = script_text + text_length;
    // Writing in place works because out never passes in: each step writes at most as many bytes
    // as it has read.
    char* out = script_text;
    while (in < end) {
        unsigned char c = (unsigned char)*in++;
        count_line(c);
        unsigned char next = in < end ? (unsigned char)*in : 0;  // a mark's second byte
        switch (state) {
            case CODE:
                if (c == '/' && next == '*') {
                    state = BLOCK_COMMENT;
                    in++;
                } else if (c == '/' && next == '/') {
                    state = LINE_COMMENT;
                    in++;
                } else if (c == '*' && next == '/') {
                    // This return comes before the new length is stored and the lexer rewound, yet
                    // the text may already be partly compacted.
                    return 0;
                } else {
                    if (c == '"') state = DOUBLE_QUOTED;
                    if (c == '\'') state = SINGLE_QUOTED;
                    *out++ = (char)c;
                }
                break;
            case DOUBLE_QUOTED:
            case SINGLE_QUOTED:
                *out++ = (char)c;
                if (c == '\\' && in < end) {
                    // An escaped byte is taken without passing the top of the loop, so a line feed
                    // among them must be counted here.
                    count_line(next);
                    *out++ = *in++;  // escaped: kept as text
                } else if (c == (state == DOUBLE_QUOTED ? '"' : '\'')) {
                    state = CODE;
                }
                break;
            case BLOCK_COMMENT:
                if (c == '*' && next == '/') {
                    state = CODE;
                    in++;
                } else if (c == '\n') {
                    *out++ = (char)c;
                }
                break;
            case LINE_COMMENT:
                // The line feed ends the comment but is kept as text, so later tokens keep their
                // line numbers.
                if (c == '\n') {
                    *out++ = (char)c;
                    state = CODE;
                }
                break;
        }
    }
    text_length = (size_t)(out - script_text);
    rewind_scan();
    // A string still open at the end counts as success here; only an open block comment fails.
    return state != BLOCK_COMMENT;
}

// --- lexer ------------------------------------------------------------------------

TokenRead read_token(char token[TOKEN_MAX + 1]) {
    size_t n = 0;
    char quote = 0;  // the open string's quote, 0 outside strings
    bool collecting = false;
    token[0] = '\0';
    // Refuses a byte once TOKEN_MAX are stored, which leaves room for the NUL. The NUL is
    // rewritten after each byte, so token is a valid string at every return.
    auto store = [&](char c) {
        if (n == TOKEN_MAX) return false;
        token[n++] = c;
        token[n] = '\0';
        return true;
    };
    // Callers check scan_left first, as this reads a byte unconditionally.
    auto take = [&]() {
        unsigned char c = (unsigned char)*scan++;
        scan_left--;
        count_line(c);
        return c;
    };
    while (scan_left > 0) {
        unsigned char c = (unsigned char)*scan;
        if (quote) {
            take();
            if (c == '\\') {
                if (!store((char)c)) return TOKEN_TOO_LONG;
                if (scan_left > 0 && !store((char)take())) return TOKEN_TOO_LONG;  // decoded by the classifier
            } else if (c == (unsigned char)quote) {
                if (!store((char)c)) return TOKEN_TOO_LONG;
                return TOKEN_READY;
            } else if (c != '\t' && c != '\n' && c != '\r') {
                if (!store((char)c)) return TOKEN_TOO_LONG;
            }
            continue;
        }
        // A quote does not end a token being collected but joins it: ab"cd" is read as one token.
        if (is_quote(c)) {
            take();
            if (!store((char)c)) return TOKEN_TOO_LONG;
            quote = (char)c;
            collecting = true;
            continue;
        }
        if (is_blank(c)) {
            take();
            if (collecting) return TOKEN_READY;
            continue;
        }
        if (const OperatorStart* op = operator_start(c)) {
            // The operator is left unread, so a<=b gives a, then <=, then b.
            if (collecting) return TOKEN_READY;  // the operator is read by the next call
            take();
            store((char)c);
            // strchr also finds the terminating NUL of seconds, so a NUL byte in the text has to
            // be ruled out separately.
            if (scan_left > 0 && std::strchr(op->seconds, *scan) && *scan != '\0') store((char)take());
            return TOKEN_READY;
        }
        take();
        if (!store((char)c)) return TOKEN_TOO_LONG;
        collecting = true;
    }
    // An unclosed string also ends here, with its opening quote and the text so far in token.
    return TOKEN_TEXT_ENDED;
}
