// Turns one token into its code word, entering variables and literals into
// the symbol table on the way.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "../base/log.h"
#include "messages.h"
#include "operators.h"
#include "tokenizer.h"
#include "vocabulary.h"

uint64_t decl_type;

namespace {

bool is_type_code(uint64_t code) {
    return code >= TYPE_BOOLEAN && code <= TYPE_STRING;
}
bool is_letter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool is_name_byte(unsigned char c) {
    return is_letter(c) || is_digit(c) || c == '_';
}

// Shift-JIS lead bytes as the literal decoder knows them.
bool is_lead_byte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF);
}

// The first row spelt `token` holds the code used after the start of the
// script or an operator (other than `)` and `]` for `+` and `-`); its
// code_after_operand the one used after anything else.
uint64_t classify_operator(const char* token, uint64_t previous) {
    for (const OperatorRow& op : operator_table) {
        if (op.text == nullptr || std::strcmp(op.text, token) != 0) continue;
        if (op.code == OP_SEMICOLON) decl_type = 0;
        if (op.code_after_operand == 0) return op.code;
        bool after_operator = previous < CODE_SYMBOL;
        if (op.code == OP_PLUS || op.code == OP_NEGATE)
            after_operator = after_operator && previous != OP_RPAREN && previous != OP_RBRACKET;
        return after_operator ? op.code : op.code_after_operand;
    }
    return CODE_NONE;
}

char escaped_byte(unsigned char c) {
    switch (c) {
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
    }
    return (char)c;
}

// Decodes the bytes after the opening quote; the closing quote is dropped.
uint64_t classify_string(const char* token) {
    char text[TOKEN_MAX + 1];
    size_t n = 0;
    const unsigned char* p = (const unsigned char*)token + 1;
    while (*p && n + 2 <= TOKEN_MAX) {  // a token from read_token always fits
        if (*p == '\\') {
            if (p[1] == '\0') break;  // a backslash at the very end ends the text
            text[n++] = escaped_byte(p[1]);
            p += 2;
        } else if (is_lead_byte(*p) && p[1] != '\0') {
            text[n++] = (char)p[0];
            text[n++] = (char)p[1];
            p += 2;
        } else {
            text[n++] = (char)*p++;
        }
    }
    if (n > 0) n--;
    text[n] = '\0';
    return intern_string_literal(text);
}

uint64_t classify_name(const char* token, uint64_t previous) {
    int64_t index = find_symbol(token);
    if (index != SYMBOL_NOT_FOUND) {
        if (decl_type != 0 && (is_type_code(previous) || previous == OP_COMMA)) {
            log_error(message(MSG_ALREADY_DEFINED), token);
            return CODE_NONE;
        }
        return CODE_SYMBOL + (uint64_t)index;
    }
    if (decl_type == 0) {
        log_error(message(MSG_UNDEFINED), token);
        return CODE_NONE;
    }
    for (const unsigned char* p = (const unsigned char*)token; *p; p++) {
        if (!is_name_byte(*p)) {
            log_error(message(MSG_FORBIDDEN_CHAR), token);
            return CODE_NONE;
        }
    }
    return add_variable(token, decl_type);
}

// Read as strtoul with base 0 reads it, clamped to 32 bits.
uint64_t classify_number(const char* token) {
    char* end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(token, &end, 0);
    if (*end != '\0') {
        log_error(message(MSG_BAD_NUMBER), token);
        return CODE_NONE;
    }
    if (errno == ERANGE || value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
    return intern_number_literal((uint32_t)value);
}

uint64_t classify(const char* token, uint64_t previous) {
    if (uint64_t code = vocabulary_code(token)) {
        if (is_type_code(code)) decl_type = code;
        return code;
    }
    if (uint64_t code = classify_operator(token, previous)) return code;
    unsigned char first = (unsigned char)token[0];
    if (first == '"') return classify_string(token);
    if (first == '\'') {
        log_error("%s", message(MSG_CHAR_TYPE));
        return CODE_NONE;
    }
    if (is_letter(first) || first == '_') return classify_name(token, previous);
    if (is_digit(first)) return classify_number(token);
    log_error(message(MSG_FORBIDDEN_CHAR), token);
    return CODE_NONE;
}

}  // namespace

uint64_t classify_token(const char* token) {
    current_code = classify(token, current_code);
    return current_code;
}
