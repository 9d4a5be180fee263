// The expression parser: one routine per precedence level, driven by the
// level table, builds the tree of an expression in the node array.
#include "expression_parser.h"

#include "../frontend/codestream.h"
#include "../frontend/messages.h"
#include "../frontend/operators.h"

ExprNode expr_nodes[NODE_ARRAY_SIZE];
uint64_t node_count;

// --- parser -----------------------------------------------------------------

// A parse routine returns a node index, or one of these.
constexpr int64_t PARSE_EMPTY = -1;  // an empty operand (a `,` stood there)
constexpr int64_t PARSE_FAILED = -2;

static uint64_t lookahead;
static int nesting;

// Reads the next word into the lookahead. A read that meets the end-of-text
// entry fails the parse.
static bool advance() {
    return next_code(&lookahead) != CODE_READ_END_MARK;
}

static int64_t new_node(uint64_t code, uint64_t left, uint64_t right) {
    if (node_count >= NODE_ARRAY_SIZE) {
        fail(MSG_TOO_MANY_NODES);
        return PARSE_FAILED;
    }
    expr_nodes[node_count] = {code, 0, left, right};
    return (int64_t)node_count++;
}

// A parsed operand that must be there: an empty one fails the parse.
static bool present(int64_t node) {
    return node >= 0;
}

// Set when a second comparison of the same level follows the first (a == b
// == c): no level takes it, so the expression ends in front of it.
static bool ended_at_comparison;

static int64_t parse_binary(int min_level);

// A whole expression in a nested place: parentheses, index, argument.
static int64_t parse_nested() {
    if (++nesting > EXPRESSION_NESTING_MAX) {
        fail(MSG_NESTING_TOO_DEEP);
        return PARSE_FAILED;
    }
    int64_t node = parse_binary(1);
    nesting--;
    return node;
}

static int64_t parse_call() {
    uint64_t code = lookahead;
    if (!advance() || lookahead != OP_LPAREN || !advance()) return PARSE_FAILED;
    uint64_t last_arg = NO_NODE;
    if (lookahead != OP_RPAREN) {
        for (;;) {
            int64_t arg = parse_nested();
            if (arg == PARSE_FAILED) return PARSE_FAILED;
            uint64_t kind = lookahead == OP_COMMA ? NODE_ARG : NODE_ARG_LAST;
            if (lookahead != OP_COMMA && lookahead != OP_RPAREN) return PARSE_FAILED;
            int64_t node = new_node(kind, last_arg, present(arg) ? (uint64_t)arg : NO_NODE);
            if (!present(node)) return PARSE_FAILED;
            last_arg = (uint64_t)node;
            if (lookahead != OP_COMMA) break;
            if (!advance()) return PARSE_FAILED;
        }
    }
    if (!advance()) return PARSE_FAILED;  // past the `)`
    return new_node(code, last_arg, NO_NODE);
}

static bool is_leaf_code(uint64_t code) {
    if (is_symbol_code(code)) return symbol_index(code) < symbol_count;
    return (code >> 28) == (CODE_CONSTANT >> 28);
}

static int64_t parse_primary() {
    int64_t node;
    if (is_leaf_code(lookahead)) {
        node = new_node(lookahead, NO_NODE, NO_NODE);
        if (!present(node) || !advance()) return PARSE_FAILED;
    } else if (is_builtin_code(lookahead)) {
        node = parse_call();
        if (!present(node)) return PARSE_FAILED;
    } else if (lookahead == OP_LPAREN) {
        if (!advance()) return PARSE_FAILED;
        node = parse_nested();
        if (!present(node)) return PARSE_FAILED;
        if (lookahead != OP_RPAREN) {
            fail(MSG_RPAREN_MISSING);
            return PARSE_FAILED;
        }
        if (!advance()) return PARSE_FAILED;
    } else if (lookahead == OP_COMMA) {
        return PARSE_EMPTY;  // an empty argument; refused everywhere else
    } else {
        return PARSE_FAILED;
    }
    if (lookahead != OP_LBRACKET) return node;
    if (!advance()) return PARSE_FAILED;
    int64_t index = parse_nested();
    if (!present(index)) return PARSE_FAILED;
    int64_t pair = new_node(NODE_INDEX, (uint64_t)node, (uint64_t)index);
    if (!present(pair)) return PARSE_FAILED;
    int64_t element = new_node(NODE_ELEMENT, (uint64_t)pair, NO_NODE);
    if (!present(element) || lookahead != OP_RBRACKET || !advance()) return PARSE_FAILED;
    return element;
}

static bool is_prefix_operator(uint64_t code) {
    return code == OP_NOT || code == OP_BITNOT || code == OP_PLUS || code == OP_NEGATE;
}

static int64_t parse_unary() {
    uint64_t op = lookahead;
    if (is_prefix_operator(op)) {
        if (++nesting > EXPRESSION_NESTING_MAX) {
            fail(MSG_NESTING_TOO_DEEP);
            return PARSE_FAILED;
        }
        if (!advance()) return PARSE_FAILED;
        int64_t operand = parse_unary();
        nesting--;
        if (!present(operand)) return PARSE_FAILED;
        return new_node(op, (uint64_t)operand, NO_NODE);
    }
    if (op == OP_PREINC || op == OP_PREDEC) {
        if (!advance()) return PARSE_FAILED;
        int64_t operand = parse_primary();
        if (!present(operand)) return PARSE_FAILED;
        return new_node(op, (uint64_t)operand, NO_NODE);
    }
    int64_t primary = parse_primary();
    if (!present(primary)) return primary;
    if (lookahead != OP_POSTINC && lookahead != OP_POSTDEC) return primary;
    op = lookahead;
    if (!advance()) return PARSE_FAILED;
    return new_node(op, (uint64_t)primary, NO_NODE);
}

// Precedence climbing over the levels of the operator table: the operators of level
// min_level and above, as the routine-per-level reading gives them. A left
// level repeats, the right level (`=`) nests, a level without grouping
// takes one operator.
static int64_t parse_binary(int min_level) {
    int64_t left = parse_unary();
    if (!present(left)) return left;
    for (;;) {
        int level = binary_level(lookahead);
        if (level == 0 || level < min_level || ended_at_comparison) return left;
        Grouping grouping = operator_row(lookahead).grouping;
        uint64_t op = lookahead;
        if (!advance()) return PARSE_FAILED;
        int64_t right = grouping == GROUP_RIGHT ? parse_nested() : parse_binary(level + 1);
        if (!present(right)) return PARSE_FAILED;
        left = new_node(op, (uint64_t)left, (uint64_t)right);
        if (!present(left)) return PARSE_FAILED;
        if (grouping == GROUP_NONE && binary_level(lookahead) == level) ended_at_comparison = true;
    }
}

// Parses into expr_nodes; on success *root is the tree's root and the word
// that ended the expression has been given back.
int parse_expression(uint64_t first, int64_t* root) {
    node_count = 0;
    nesting = 0;
    ended_at_comparison = false;
    lookahead = first;
    *root = parse_binary(1);
    if (!present(*root)) return fail(MSG_SYNTAX);
    // Nothing is given back when the program ended the expression.
    if (lookahead != CODE_NONE) push_back();
    return 1;
}
