// The parsed form of an expression: a tree of nodes in one array, as the
// parser makes it and the tree walk, the program writer and the checker read
// it; and how a text is held in a value word.
#pragma once

#include <cstdint>

// Node codes beside the operator, symbol, constant and built-in codes.
constexpr uint64_t NODE_ARG_LAST = 0x3000;  // argument followed by `)`
constexpr uint64_t NODE_ARG = 0x3001;       // argument followed by `,`
constexpr uint64_t NODE_ELEMENT = 0x2000;   // array element: left = the index node
constexpr uint64_t NODE_INDEX = 0x2001;     // left = indexed operand, right = index
constexpr uint64_t NO_NODE = ~uint64_t(0);

struct ExprNode {
    uint64_t code;
    uint64_t type;   // ValueType of the node's value once evaluated, 0 before
    uint64_t left;   // node index or NO_NODE
    uint64_t right;  // node index or NO_NODE
};

constexpr uint64_t NODE_ARRAY_SIZE = 4096;
// Parentheses, indexes, arguments, right-hand sides of `=` and prefix
// operators nest the parser's recursion; past this depth an expression is
// refused, so that no script can exhaust the interpreter thread's stack.
constexpr int EXPRESSION_NESTING_MAX = 256;

extern ExprNode expr_nodes[NODE_ARRAY_SIZE];
extern uint64_t node_count;

// Address of a text as a value word, and back.
inline uint64_t text_word(const char* text) {
    return (uint64_t)(uintptr_t)text;
}
inline const char* word_text(uint64_t word) {
    return (const char*)(uintptr_t)word;
}
