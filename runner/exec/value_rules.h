// The value rules: what every kind of expression node computes, on values
// and types, shared by the tree walk (tree_walk.cpp) and the step loop
// (step_loop.cpp), which only decide in which order they are applied, and
// by the program writer, which applies the type rules where the types are
// known when it writes. Each returns 1, or 0 after the failure was logged;
// `n` names the node whose text slot a string result is kept in. The small
// ones are inline: the step loop runs them in its typed steps.
#pragma once

#include <cstdint>
#include <cstring>

#include "../frontend/codestream.h"
#include "../frontend/messages.h"
#include "../frontend/operators.h"
#include "expression_tree.h"

bool is_number_or_boolean(uint64_t type);
// The same type, or one long and the other ulong.
bool compatible(uint64_t a, uint64_t b);
// Whether operand types pass an operator's exclusions and the compatibility
// it asks for (y is 0 for a unary operator); *wrong is the fault otherwise.
bool types_pass(const OperatorRow& rule, uint64_t x, uint64_t y, bool binary, MessageId* wrong);

int symbol_value(uint64_t code, uint64_t* value, uint64_t* type);
int constant_of(uint64_t code, uint64_t n, uint64_t* value, uint64_t* type);
int call_result(uint64_t code, uint64_t count, uint64_t n, uint64_t* value, uint64_t* type);
int element_address(uint64_t code, uint64_t index, uint64_t* value, uint64_t* type);
int unary_result(uint64_t op, uint64_t x, uint64_t tx, uint64_t* value, uint64_t* type);
int word_result(uint64_t op, uint64_t x, uint64_t tx, uint64_t y, uint64_t* value, uint64_t* type);
int binary_result(uint64_t op, uint64_t n, uint64_t x, uint64_t tx, uint64_t y, uint64_t ty, uint64_t* value,
                  uint64_t* type);
// The storage of a named variable that `=`, `++` and `--` change: 1 found,
// 0 failed (logged), -1 no named variable (the caller names the fault).
int variable_target(uint64_t code, uint8_t** at, uint64_t* type);
int step_result(uint64_t op, uint8_t* at, uint64_t target_type, uint64_t* value, uint64_t* type);
int assign_result(uint8_t* at, uint64_t tx, uint64_t y, uint64_t ty, uint64_t* value, uint64_t* type);

inline uint32_t load32(const uint8_t* at) {
    uint32_t v;
    memcpy(&v, at, 4);
    return v;
}

inline void store32(uint8_t* at, uint32_t v) {
    memcpy(at, &v, 4);
}

inline uint8_t* word_address(uint64_t word) {
    return (uint8_t*)(uintptr_t)word;
}

// An element of a number type is read through its address.
inline uint64_t element_contents(uint64_t address, uint64_t type) {
    return type != TYPE_STRING ? load32(word_address(address)) : address;
}

// A prefix operator on a value word whose type has passed its check.
inline uint64_t unary_value(uint64_t op, uint64_t x) {
    switch (op) {
        case OP_NOT: return x == 0;
        case OP_BITNOT: return ~x;
        case OP_NEGATE: return (uint32_t)(0u - (uint32_t)x);
    }
    return x;  // unary +
}

// A binary operator on two value words whose types have passed its check
// (no strings); `signed_compare` when the first operand is a long. Inlined
// into the typed step of the programs, where it is most of the work.
__attribute__((always_inline)) inline int word_value(uint64_t op, uint64_t x, uint64_t y, bool signed_compare,
                                                            uint64_t* value) {
    int32_t sx = (int32_t)x, sy = (int32_t)y;
    switch (op) {
        case OP_MUL: *value = x * y; break;
        case OP_DIV:
        case OP_MOD:
            if (y == 0) return fail(MSG_DIVIDE_BY_ZERO);
            *value = op == OP_DIV ? x / y : x % y;
            break;
        case OP_ADD: *value = x + y; break;
        case OP_SUB: *value = x - y; break;
        case OP_SHL: *value = x << (y & 63); break;
        case OP_SHR: *value = x >> (y & 63); break;
        case OP_LT: *value = signed_compare ? sx < sy : x < y; break;
        case OP_LE: *value = signed_compare ? sx <= sy : x <= y; break;
        case OP_GT: *value = signed_compare ? sx > sy : x > y; break;
        case OP_GE: *value = signed_compare ? sx >= sy : x >= y; break;
        case OP_EQ: *value = x == y; break;
        case OP_NE: *value = x != y; break;
        case OP_BITAND: *value = x & y; break;
        case OP_BITXOR: *value = x ^ y; break;
        case OP_BITOR: *value = x | y; break;
        case OP_AND: *value = x != 0 && y != 0; break;
        case OP_OR: *value = x != 0 || y != 0; break;
    }
    return 1;
}

// `++` and `--`, prefix and postfix, on the 32-bit value at `at` of a type
// that has passed the check: the value the expression gives.
inline uint64_t step_value(uint64_t op, uint8_t* at) {
    uint32_t old = load32(at);
    uint32_t now = (op == OP_PREINC || op == OP_POSTINC) ? old + 1 : old - 1;
    store32(at, now);
    return (op == OP_PREINC || op == OP_PREDEC) ? now : old;
}
