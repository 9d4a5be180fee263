// The whole-file check of expressions: a parsed tree is looked at in the
// order the evaluation would take: storage of variables, targets of `=`,
// `++` and `--`, indexes, and the calls' arguments against the built-in
// table.
#include "check_expressions.h"

#include <cstring>

#include "../frontend/codestream.h"
#include "../frontend/messages.h"
#include "../frontend/operators.h"
#include "../frontend/vocabulary.h"
#include "builtin_args.h"
#include "evaluator.h"
#include "host.h"
#include "run_state.h"

bool stand_in_record[SYMBOL_TABLE_SIZE];

namespace {

// Argument nodes of the calls being checked, as the evaluator lists them.
uint64_t arg_scratch[NODE_ARRAY_SIZE];
uint64_t arg_scratch_top;

bool check_tree(uint64_t n);

bool is_named(uint64_t code) {
    return is_symbol_code(code) && symbol_table[symbol_index(code)].name != nullptr;
}

// A variable read or changed must have been given storage by a declaration.
bool check_declared(uint64_t code) {
    const SymbolRecord& record = symbol_table[symbol_index(code)];
    if (record.name == nullptr || record.storage != nullptr || stand_in_record[symbol_index(code)]) return true;
    log_error(message(MSG_NOT_DECLARED), record.name);
    return false;
}

// An element: its index first, then the indexed leaf.
bool check_element(uint64_t n) {
    const ExprNode& index = expr_nodes[expr_nodes[n].left];
    if (!check_tree(index.right)) return false;
    uint64_t leaf = expr_nodes[index.left].code;
    if (!is_symbol_code(leaf)) return fail(MSG_BAD_OPERATION);
    return check_declared(leaf);
}

// The storage that `=`, `++` or `--` changes; `none` is the fault when the
// target is no element and no named variable.
bool check_target(uint64_t n, MessageId none) {
    uint64_t code = expr_nodes[n].code;
    if (code == NODE_ELEMENT) return check_element(n);
    if (!is_named(code)) return fail(none);
    return check_declared(code);
}

// The type a node's value has whatever the run: a literal's, a variable's or
// an element's, a named constant's; 0 for a computed value.
uint64_t known_type(uint64_t n) {
    uint64_t code = expr_nodes[n].code;
    if (code == NODE_ELEMENT) code = expr_nodes[expr_nodes[expr_nodes[n].left].left].code;
    if (is_symbol_code(code)) return symbol_table[symbol_index(code)].type;
    switch (code) {
        case CONST_WID_DESKTOP: return TYPE_ULONG;
        case CONST_WINDOWS_DIR:
        case CONST_SYSTEM_DIR:
        case CONST_CURRENT_DIR: return TYPE_STRING;
    }
    uint64_t value, type;
    if ((code >> 28) == (CODE_CONSTANT >> 28) && constant_value(code, &value, &type)) return type;
    return 0;
}

bool kind_takes(char kind, uint64_t type) {
    switch (kind | 0x20) {  // either case
        case 'n': return type == TYPE_LONG || type == TYPE_ULONG;
        case 's': return type == TYPE_STRING;
        case 'b': return type == TYPE_BOOLEAN;
    }
    return true;
}

bool has_default(char kind) {
    return kind >= 'a' && kind <= 'z';
}

// What the handler checks before it does anything: the count against its
// limits (as pop_args words it), then the type at every position. `args`
// lists the argument nodes from the last one written.
bool check_arguments(uint64_t builtin, const uint64_t* args, uint64_t count) {
    const BuiltinArgs& row = builtin_args[builtin];
    uint64_t max = row.max == ARGS_UNBOUNDED ? count : row.max;
    if (count > max) {
        log_error(message(MSG_TOO_MANY_ARGS), (unsigned long)count, (unsigned long)max);
        return false;
    }
    if (count < row.min) {
        log_error(message(MSG_TOO_FEW_ARGS), (unsigned long)count, (unsigned long)row.min);
        return false;
    }
    uint64_t positions = row.max == ARGS_UNBOUNDED ? count : strlen(row.kinds);
    for (uint64_t i = 0; i < positions; i++) {
        char kind = builtin_arg_kind(row, i);
        uint64_t arg = i < count ? expr_nodes[args[count - 1 - i]].right : NO_NODE;
        if (arg == NO_NODE) {
            // Left empty or left out: the handler's default, when it has one.
            if (!has_default(kind)) return fail(MSG_ARG_TYPE);
            continue;
        }
        uint64_t type = known_type(arg);
        if (type != 0 && !kind_takes(kind, type)) return fail(MSG_ARG_TYPE);
        uint64_t value;
        if (row.ends_checks_at != 0 && i > 0 && known_value(arg, &value, &type) && value >= row.ends_checks_at) break;
    }
    return true;
}

bool check_call(uint64_t n) {
    if (!declarations_done) return fail(MSG_CALL_IN_DECLARATION);
    uint64_t base = arg_scratch_top;
    for (uint64_t a = expr_nodes[n].left; a != NO_NODE; a = expr_nodes[a].left) arg_scratch[arg_scratch_top++] = a;
    uint64_t count = arg_scratch_top - base;
    bool ok = true;
    // Evaluated in the order written, the first one deepest in the chain.
    for (uint64_t i = arg_scratch_top; ok && i > base; i--) {
        uint64_t arg = expr_nodes[arg_scratch[i - 1]].right;
        if (arg != NO_NODE) ok = check_tree(arg);
    }
    if (ok) ok = check_arguments(expr_nodes[n].code - CODE_BUILTIN, arg_scratch + base, count);
    arg_scratch_top = base;
    return ok;
}

// Node n as evaluate_node would go through it, up to its first fault.
bool check_tree(uint64_t n) {
    const ExprNode& node = expr_nodes[n];
    uint64_t code = node.code;
    if (is_symbol_code(code)) return check_declared(code);
    if ((code >> 28) == (CODE_CONSTANT >> 28)) return true;
    if (is_builtin_code(code)) return check_call(n);
    if (code == NODE_ELEMENT) return check_element(n);
    if (!is_operator_code(code)) return fail(MSG_BAD_OPERATION);
    switch (operator_row(code).kind) {
        case KIND_UNARY: return check_tree(node.left);
        case KIND_STEP: return check_target(node.left, MSG_BAD_OPERATION);
        case KIND_ASSIGN: return check_tree(node.right) && check_target(node.left, MSG_NOT_ASSIGNABLE);
        case KIND_BINARY: return check_tree(node.left) && check_tree(node.right);
        case KIND_MARK: break;
    }
    return fail(MSG_BAD_OPERATION);
}

}  // namespace

void reset_expression_checks() {
    arg_scratch_top = 0;
}

// Parses the expression that starts with `first` and checks its tree. False
// when it does not parse; a fault of the tree is logged, and the statement
// goes on from where the parse ended. *root is the tree's root (NO_NODE when
// the tree is faulty).
bool check_expression(uint64_t first, uint64_t* root) {
    if (!read_expression(first)) return false;
    // The parser makes each node after its operands: the root is the last one.
    uint64_t top = node_count - 1;
    bool sound = check_tree(top);
    if (root) *root = sound ? top : NO_NODE;
    return true;
}

// The value of a node that holds it whatever the run: a number literal or a
// named constant, or either behind a sign.
bool known_value(uint64_t n, uint64_t* value, uint64_t* type) {
    const ExprNode& node = expr_nodes[n];
    if (is_symbol_code(node.code)) {
        const SymbolRecord& record = symbol_table[symbol_index(node.code)];
        if (record.name != nullptr) return false;  // a variable: its value is the run's
        *type = record.type;
        if (record.type != TYPE_STRING) {
            uint32_t v;
            memcpy(&v, record.storage, 4);
            *value = v;
        }
        return true;
    }
    if (node.code == CONST_WINDOWS_DIR || node.code == CONST_SYSTEM_DIR || node.code == CONST_CURRENT_DIR) {
        *type = TYPE_STRING;
        return true;
    }
    if ((node.code >> 28) == (CODE_CONSTANT >> 28)) return constant_value(node.code, value, type);
    if (node.code == OP_NEGATE || node.code == OP_PLUS) {
        if (!known_value(node.left, value, type) || (*type != TYPE_LONG && *type != TYPE_ULONG)) return false;
        if (node.code == OP_NEGATE) {
            *value = (uint32_t)(0u - (uint32_t)*value);
            *type = TYPE_LONG;
        }
        return true;
    }
    return false;
}

// Whether the value of node n is fixed by the text. In the declarations at
// the head of the script nothing has run but the declarations before, so a
// variable that has its storage still holds its first value; a value taken
// from the machine (a folder, the desktop window) is not fixed, nor a record
// that stands in for a refused name.
bool fixed_by_text(uint64_t n) {
    if (n == NO_NODE) return true;
    const ExprNode& node = expr_nodes[n];
    uint64_t code = node.code;
    if (is_symbol_code(code)) {
        const SymbolRecord& record = symbol_table[symbol_index(code)];
        return record.name == nullptr || (record.storage != nullptr && !stand_in_record[symbol_index(code)]);
    }
    switch (code) {
        case CONST_WID_DESKTOP:
        case CONST_WINDOWS_DIR:
        case CONST_SYSTEM_DIR:
        case CONST_CURRENT_DIR: return false;
    }
    if (is_builtin_code(code)) return false;
    return fixed_by_text(node.left) && fixed_by_text(node.right);
}
