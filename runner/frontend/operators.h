// The operators and punctuation marks of the script language, one row per
// code word: how the mark is spelt, which code it takes after an operand, its
// precedence level and grouping, and which operand types it refuses. The
// classifier reads the spellings, the evaluator's parser the levels and its
// walk the operand rules; every lookup is by index.
#pragma once

#include <cstdint>

#include "codestream.h"

enum Grouping : uint8_t {
    GROUP_LEFT,   // a - b - c is (a - b) - c
    GROUP_NONE,   // at most one operator of the level between two operands
    GROUP_RIGHT,  // a = b = c is a = (b = c)
};

// Operand type classes, for the exclusion masks.
enum : uint8_t {
    T_BOOLEAN = 1,
    T_NUMBER = 2,  // long or ulong
    T_STRING = 4,
    T_OTHER = 8,  // no script type: excluded by every operator
};

// Whether the two operands of a binary operator must have compatible types
// (the same type, or one long and the other ulong).
enum Compat : uint8_t { COMPAT_NONE, COMPAT_ALWAYS, COMPAT_UNLESS_STRINGS };

// The type of an operation's result: the first operand's (or the target's),
// or a type of its own.
enum ResultType : uint8_t { RESULT_OPERAND, RESULT_LONG, RESULT_ULONG, RESULT_BOOLEAN };

// What an operator node does when it is evaluated.
enum OperatorKind : uint8_t {
    KIND_MARK,   // punctuation: no operation
    KIND_UNARY,  // ! ~ unary + unary -
    KIND_STEP,   // prefix and postfix ++ --
    KIND_BINARY,
    KIND_ASSIGN,
};

struct OperatorRow {
    uint64_t code;
    const char* text;             // spelling; null for an unused code
    uint64_t code_after_operand;  // the mark's code after an operand, 0 if it has one code
    uint8_t level;                // binary precedence level, 1 (`=`) to 11; 0 for no binary operator
    Grouping grouping;
    OperatorKind kind;
    uint8_t excluded;  // operand classes that make the operation a syntax error
    Compat compat;
    ResultType result;  // of two numbers or booleans (a concatenation is a string)
};

constexpr uint64_t OPERATOR_COUNT = OP_LAST - OP_FIRST + 1;

namespace operator_classes {
constexpr uint8_t NOT_ARITHMETIC = T_STRING | T_BOOLEAN | T_OTHER;
constexpr uint8_t NOT_LOGICAL = T_STRING | T_OTHER;
}  // namespace operator_classes
using operator_classes::NOT_ARITHMETIC;
using operator_classes::NOT_LOGICAL;

// Rows in code order, so that a code's row is at code - OP_FIRST. `+`, `-`,
// `++` and `--` are spelt alike in two rows: the first code is taken after
// the start of the script or an operator, the second after an operand.
inline constexpr OperatorRow operator_table[OPERATOR_COUNT] = {
    {OP_LBRACE, "{", 0, 0, GROUP_LEFT, KIND_MARK, 0, COMPAT_NONE, RESULT_OPERAND},
    {OP_RBRACE, "}", 0, 0, GROUP_LEFT, KIND_MARK, 0, COMPAT_NONE, RESULT_OPERAND},
    {OP_LPAREN, "(", 0, 0, GROUP_LEFT, KIND_MARK, 0, COMPAT_NONE, RESULT_OPERAND},
    {OP_RPAREN, ")", 0, 0, GROUP_LEFT, KIND_MARK, 0, COMPAT_NONE, RESULT_OPERAND},
    {OP_LBRACKET, "[", 0, 0, GROUP_LEFT, KIND_MARK, 0, COMPAT_NONE, RESULT_OPERAND},
    {OP_RBRACKET, "]", 0, 0, GROUP_LEFT, KIND_MARK, 0, COMPAT_NONE, RESULT_OPERAND},
    {OP_NOT, "!", 0, 0, GROUP_LEFT, KIND_UNARY, NOT_LOGICAL, COMPAT_NONE, RESULT_OPERAND},
    {OP_BITNOT, "~", 0, 0, GROUP_LEFT, KIND_UNARY, NOT_ARITHMETIC, COMPAT_NONE, RESULT_ULONG},
    {OP_PLUS, "+", OP_ADD, 0, GROUP_LEFT, KIND_UNARY, NOT_ARITHMETIC, COMPAT_NONE, RESULT_OPERAND},
    {OP_NEGATE, "-", OP_SUB, 0, GROUP_LEFT, KIND_UNARY, NOT_ARITHMETIC, COMPAT_NONE, RESULT_LONG},
    {OP_PREINC, "++", OP_POSTINC, 0, GROUP_LEFT, KIND_STEP, NOT_ARITHMETIC, COMPAT_NONE, RESULT_OPERAND},
    {OP_PREDEC, "--", OP_POSTDEC, 0, GROUP_LEFT, KIND_STEP, NOT_ARITHMETIC, COMPAT_NONE, RESULT_OPERAND},
    {OP_POSTINC, "++", 0, 0, GROUP_LEFT, KIND_STEP, NOT_ARITHMETIC, COMPAT_NONE, RESULT_OPERAND},
    {OP_POSTDEC, "--", 0, 0, GROUP_LEFT, KIND_STEP, NOT_ARITHMETIC, COMPAT_NONE, RESULT_OPERAND},
    {OP_MUL, "*", 0, 11, GROUP_LEFT, KIND_BINARY, NOT_ARITHMETIC, COMPAT_ALWAYS, RESULT_OPERAND},
    {OP_DIV, "/", 0, 11, GROUP_LEFT, KIND_BINARY, NOT_ARITHMETIC, COMPAT_ALWAYS, RESULT_OPERAND},
    {OP_MOD, "%", 0, 11, GROUP_LEFT, KIND_BINARY, NOT_ARITHMETIC, COMPAT_ALWAYS, RESULT_OPERAND},
    {OP_ADD, "+", 0, 10, GROUP_LEFT, KIND_BINARY, T_BOOLEAN | T_OTHER, COMPAT_UNLESS_STRINGS, RESULT_OPERAND},
    {OP_SUB, "-", 0, 10, GROUP_LEFT, KIND_BINARY, NOT_ARITHMETIC, COMPAT_ALWAYS, RESULT_OPERAND},
    {OP_SHL, "<<", 0, 9, GROUP_LEFT, KIND_BINARY, NOT_ARITHMETIC, COMPAT_ALWAYS, RESULT_ULONG},
    {OP_SHR, ">>", 0, 9, GROUP_LEFT, KIND_BINARY, NOT_ARITHMETIC, COMPAT_ALWAYS, RESULT_ULONG},
    {OP_LT, "<", 0, 8, GROUP_NONE, KIND_BINARY, NOT_ARITHMETIC, COMPAT_ALWAYS, RESULT_BOOLEAN},
    {OP_LE, "<=", 0, 8, GROUP_NONE, KIND_BINARY, NOT_ARITHMETIC, COMPAT_ALWAYS, RESULT_BOOLEAN},
    {OP_GT, ">", 0, 8, GROUP_NONE, KIND_BINARY, NOT_ARITHMETIC, COMPAT_ALWAYS, RESULT_BOOLEAN},
    {OP_GE, ">=", 0, 8, GROUP_NONE, KIND_BINARY, NOT_ARITHMETIC, COMPAT_ALWAYS, RESULT_BOOLEAN},
    {OP_EQ, "==", 0, 7, GROUP_NONE, KIND_BINARY, T_OTHER, COMPAT_UNLESS_STRINGS, RESULT_BOOLEAN},
    {OP_NE, "!=", 0, 7, GROUP_NONE, KIND_BINARY, T_OTHER, COMPAT_UNLESS_STRINGS, RESULT_BOOLEAN},
    {OP_BITAND, "&", 0, 6, GROUP_LEFT, KIND_BINARY, NOT_ARITHMETIC, COMPAT_ALWAYS, RESULT_ULONG},
    {OP_BITXOR, "^", 0, 5, GROUP_LEFT, KIND_BINARY, NOT_ARITHMETIC, COMPAT_ALWAYS, RESULT_ULONG},
    {OP_BITOR, "|", 0, 4, GROUP_LEFT, KIND_BINARY, NOT_ARITHMETIC, COMPAT_ALWAYS, RESULT_ULONG},
    {OP_AND, "&&", 0, 3, GROUP_LEFT, KIND_BINARY, NOT_LOGICAL, COMPAT_ALWAYS, RESULT_BOOLEAN},
    {OP_OR, "||", 0, 2, GROUP_LEFT, KIND_BINARY, NOT_LOGICAL, COMPAT_ALWAYS, RESULT_BOOLEAN},
    {0x1020, nullptr, 0, 0, GROUP_LEFT, KIND_MARK, 0, COMPAT_NONE, RESULT_OPERAND},
    {0x1021, nullptr, 0, 0, GROUP_LEFT, KIND_MARK, 0, COMPAT_NONE, RESULT_OPERAND},
    {OP_ASSIGN, "=", 0, 1, GROUP_RIGHT, KIND_ASSIGN, 0, COMPAT_ALWAYS, RESULT_OPERAND},
    {OP_COMMA, ",", 0, 0, GROUP_LEFT, KIND_MARK, 0, COMPAT_NONE, RESULT_OPERAND},
    {OP_SEMICOLON, ";", 0, 0, GROUP_LEFT, KIND_MARK, 0, COMPAT_NONE, RESULT_OPERAND},
};

constexpr bool rows_in_code_order() {
    for (uint64_t i = 0; i < OPERATOR_COUNT; i++)
        if (operator_table[i].code != OP_FIRST + i) return false;
    return true;
}
static_assert(rows_in_code_order(), "each operator's row lies at its code");

inline bool is_operator_code(uint64_t code) {
    return code >= OP_FIRST && code <= OP_LAST;
}

// The row of operator `code`, which must be an operator code.
inline const OperatorRow& operator_row(uint64_t code) {
    return operator_table[code - OP_FIRST];
}

// The binary precedence level of any code word, 0 for a word that is no
// binary operator.
inline int binary_level(uint64_t code) {
    return is_operator_code(code) ? operator_row(code).level : 0;
}

// The type of what operator `code` gives on a first operand (or a target) of
// type `operand`, once the operand types have passed its checks.
inline uint64_t result_type(uint64_t code, uint64_t operand) {
    switch (operator_row(code).result) {
        case RESULT_LONG: return TYPE_LONG;
        case RESULT_ULONG: return TYPE_ULONG;
        case RESULT_BOOLEAN: return TYPE_BOOLEAN;
        case RESULT_OPERAND: break;
    }
    return operand;
}
