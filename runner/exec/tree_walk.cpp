// The tree walk: evaluates a parsed tree in the node array node by node,
// applying the value rules (value_rules.h) in the order of the tree.
#include "tree_walk.h"

#include "../frontend/messages.h"
#include "run_state.h"
#include "value_rules.h"
#include "valuestack.h"

static int evaluate_node(uint64_t n, uint64_t* value);

// The value an operator works on: an element is read through its address.
static int read_operand(uint64_t n, uint64_t* value) {
    if (!evaluate_node(n, value)) return 0;
    const ExprNode& node = expr_nodes[n];
    if (node.code == NODE_ELEMENT) *value = element_contents(*value, node.type);
    return 1;
}

// Scratch list of a call's argument nodes, so that a long argument list is
// walked without recursion; nested calls use the part above their caller's.
static uint64_t arg_scratch[NODE_ARRAY_SIZE];
static uint64_t arg_scratch_top;

static int push_arguments(uint64_t last_arg, uint64_t* count) {
    uint64_t base = arg_scratch_top;
    for (uint64_t a = last_arg; a != NO_NODE; a = expr_nodes[a].left) arg_scratch[arg_scratch_top++] = a;
    int ok = 1;
    *count = 0;
    // The first argument written is the deepest in the chain, pushed last here.
    for (uint64_t i = arg_scratch_top; ok && i > base; i--) {
        const ExprNode& arg = expr_nodes[arg_scratch[i - 1]];
        uint64_t value = 0, type = TYPE_NONE;
        if (arg.right != NO_NODE) {
            ok = read_operand(arg.right, &value);
            type = expr_nodes[arg.right].type;
        }
        ok = ok && push_result(value, type);
        (*count)++;
    }
    arg_scratch_top = base;
    return ok;
}

static int evaluate_call(ExprNode& node, uint64_t n, uint64_t* value) {
    if (!declarations_done) return fail(MSG_CALL_IN_DECLARATION);
    uint64_t count;
    if (!push_arguments(node.left, &count)) return 0;
    return call_result(node.code, count, n, value, &node.type);
}

static int evaluate_index(ExprNode& node, uint64_t* value) {
    uint64_t index;
    if (!read_operand(node.right, &index)) return 0;
    return element_address(expr_nodes[node.left].code, index, value, &node.type);
}

// The storage that `=`, `++` and `--` change: an array element or a named
// variable. 1 found, 0 failed (logged), -1 no storage.
static int find_target(uint64_t n, uint8_t** at, uint64_t* type) {
    ExprNode& target = expr_nodes[n];
    if (target.code != NODE_ELEMENT) return variable_target(target.code, at, type);
    uint64_t address;
    if (!evaluate_node(n, &address)) return 0;
    *at = word_address(address);
    *type = target.type;
    return 1;
}

static int evaluate_step(ExprNode& node, uint64_t* value) {
    uint8_t* at;
    uint64_t type;
    int found = find_target(node.left, &at, &type);
    if (found < 0) return fail(MSG_BAD_OPERATION);  // a literal, constant, call or computed value
    if (found == 0) return 0;
    return step_result(node.code, at, type, value, &node.type);
}

static int evaluate_assignment(ExprNode& node, uint64_t* value) {
    uint64_t y;
    if (!read_operand(node.right, &y)) return 0;
    uint64_t ty = expr_nodes[node.right].type;
    uint8_t* at;
    uint64_t tx;
    int found = find_target(node.left, &at, &tx);
    if (found < 0) return fail(MSG_NOT_ASSIGNABLE);
    if (found == 0) return 0;
    return assign_result(at, tx, y, ty, value, &node.type);
}

static int evaluate_node(uint64_t n, uint64_t* value) {
    ExprNode& node = expr_nodes[n];
    uint64_t code = node.code;
    if (is_symbol_code(code)) return symbol_value(code, value, &node.type);
    if ((code >> 28) == (CODE_CONSTANT >> 28)) return constant_of(code, n, value, &node.type);
    if (is_builtin_code(code)) return evaluate_call(node, n, value);
    if (code == NODE_ELEMENT) {
        if (!evaluate_node(node.left, value)) return 0;
        node.type = expr_nodes[node.left].type;
        return 1;
    }
    if (code == NODE_INDEX) return evaluate_index(node, value);
    if (!is_operator_code(code)) return fail(MSG_BAD_OPERATION);
    switch (operator_row(code).kind) {
        case KIND_UNARY: {
            uint64_t x;
            if (!read_operand(node.left, &x)) return 0;
            return unary_result(code, x, expr_nodes[node.left].type, value, &node.type);
        }
        case KIND_STEP: return evaluate_step(node, value);
        case KIND_ASSIGN: return evaluate_assignment(node, value);
        case KIND_BINARY: {
            uint64_t x, y;
            if (!read_operand(node.left, &x) || !read_operand(node.right, &y)) return 0;
            return binary_result(code, n, x, expr_nodes[node.left].type, y, expr_nodes[node.right].type, value,
                                 &node.type);
        }
        case KIND_MARK: break;
    }
    return fail(MSG_BAD_OPERATION);
}

int walk_tree(uint64_t root, uint64_t* value) {
    arg_scratch_top = 0;
    return read_operand(root, value);
}
