// The program writer: turns a parsed tree into the flat program of steps
// that the step loop runs (program.h), its type checks made where the types
// are known now.
#include <cstring>

#include "../frontend/codestream.h"
#include "evaluator.h"
#include "program.h"
#include "value_rules.h"
#include "valuestack.h"  // is_number_type
#include "../frontend/vocabulary.h"  // constant_value

// The argument nodes of the calls being written, as the tree walk lists them.
static uint64_t arg_scratch[NODE_ARRAY_SIZE];
static uint64_t arg_scratch_top;

static ProgramStep fail_step(uint64_t n, MessageId id) {
    ProgramStep step = step_of(STEP_FAIL, n);
    step.count = id;
    return step;
}

static uint64_t storage_word(const SymbolRecord& record) {
    return (uint64_t)(uintptr_t)record.storage;
}

// The record of leaf n when it is a variable or literal of a number type
// with its storage, which a step can read by itself; else null.
static const SymbolRecord* number_leaf(uint64_t n) {
    uint64_t code = expr_nodes[n].code;
    if (!is_symbol_code(code)) return nullptr;
    const SymbolRecord& record = symbol_table[symbol_index(code)];
    return record.storage != nullptr && is_number_or_boolean(record.type) ? &record : nullptr;
}

// The record of leaf n when it is a variable or literal of type string
// with its storage; else null.
static const SymbolRecord* text_leaf(uint64_t n) {
    uint64_t code = expr_nodes[n].code;
    if (!is_symbol_code(code)) return nullptr;
    const SymbolRecord& record = symbol_table[symbol_index(code)];
    return record.storage != nullptr && record.type == TYPE_STRING ? &record : nullptr;
}

static bool write_number_load(ProgramWriter& w, uint64_t n, const SymbolRecord& record) {
    ProgramStep step = step_of(STEP_NUMBER_AT, n);
    step.type = (uint32_t)record.type;
    step.target = storage_word(record);
    return w.add(step);
}

// The record of a declared variable with storage of a script type, which a
// step can change by itself; else null.
static const SymbolRecord* variable_storage(uint64_t code) {
    if (!is_symbol_code(code)) return nullptr;
    const SymbolRecord& record = symbol_table[symbol_index(code)];
    bool typed = is_number_or_boolean(record.type) || record.type == TYPE_STRING;
    return record.name != nullptr && record.storage != nullptr && typed ? &record : nullptr;
}

// Element node n: its index, then its address (or its contents).
static bool write_element(ProgramWriter& w, uint64_t n, bool contents, uint64_t* type) {
    *type = 0;
    const ExprNode& element = expr_nodes[n];
    if (element.left == NO_NODE || expr_nodes[element.left].code != NODE_INDEX) return false;
    const ExprNode& index = expr_nodes[element.left];
    uint64_t index_type;
    const SymbolRecord* array = number_leaf(index.left);
    if (!array) array = text_leaf(index.left);
    if (array) {
        const SymbolRecord* at = number_leaf(index.right);
        if (!at && !write_node(w, index.right, true, &index_type)) return false;
        ProgramStep step = step_of(array->type == TYPE_STRING ? STEP_TEXT_ELEMENT : STEP_ELEMENT, n);
        step.flags = (uint8_t)((at ? RIGHT_AT : 0) | (contents ? CONTENTS : 0));
        step.count = (uint32_t)array->count;
        step.type = (uint32_t)array->type;
        step.target = storage_word(*array);
        step.source = at ? storage_word(*at) : 0;
        *type = array->type;
        return w.add(step);
    }
    if (!write_node(w, index.right, true, &index_type) ||
        !w.add(step_of(STEP_INDEX, element.left, expr_nodes[index.left].code)))
        return false;
    return !contents || w.add(step_of(STEP_LOAD, n));
}

// The target of `++`, `--` or `=` (node n) when it is no element and no
// variable with storage: a step that looks the variable up when it runs, or
// the fault of a target that names none.
static bool write_unstored_target(ProgramWriter& w, uint64_t n, StepKind by_name, MessageId not_storage) {
    uint64_t target = expr_nodes[expr_nodes[n].left].code;
    if (!is_symbol_code(target)) return w.add(fail_step(n, not_storage));
    ProgramStep step = step_of(by_name, n, expr_nodes[n].code);
    step.target = target;
    return w.add(step);
}

// `++` or `--`, node n.
static bool write_step(ProgramWriter& w, uint64_t n, uint64_t* type) {
    const ExprNode& node = expr_nodes[n];
    uint64_t target = expr_nodes[node.left].code;
    ProgramStep typed = step_of(STEP_STEP_NUMBER, n, node.code);
    if (target == NODE_ELEMENT) {
        if (!write_element(w, node.left, false, type)) return false;
        typed.flags = TO_ADDRESS;
        typed.type = (uint32_t)*type;
        return w.add(is_number_type(*type) ? typed : step_of(STEP_STEP_ELEMENT, n, node.code));
    }
    *type = 0;
    const SymbolRecord* variable = variable_storage(target);
    if (!variable) return write_unstored_target(w, n, STEP_STEP_VARIABLE, MSG_BAD_OPERATION);
    *type = variable->type;
    typed.type = (uint32_t)variable->type;
    typed.target = storage_word(*variable);
    if (!is_number_type(variable->type)) typed.kind = STEP_STEP_STORAGE;
    return w.add(typed);
}

// `=`, node n: the right-hand value, then the store.
static bool write_assignment(ProgramWriter& w, uint64_t n, uint64_t* type) {
    const ExprNode& node = expr_nodes[n];
    uint64_t target = expr_nodes[node.left].code;
    const SymbolRecord* variable = variable_storage(target);
    const SymbolRecord* right = variable ? number_leaf(node.right) : nullptr;
    uint64_t ty = 0;
    if (right)
        ty = right->type;
    else if (!write_node(w, node.right, true, &ty))
        return false;
    ProgramStep typed = step_of(STEP_STORE_NUMBER, n, node.code);
    if (target == NODE_ELEMENT) {
        if (!write_element(w, node.left, false, type)) return false;
        typed.flags = TO_ADDRESS;
        typed.type = (uint32_t)*type;
        bool fits = is_number_or_boolean(*type) && compatible(*type, ty);
        return w.add(fits ? typed : step_of(STEP_ASSIGN_ELEMENT, n, node.code));
    }
    *type = 0;
    if (!variable) return write_unstored_target(w, n, STEP_ASSIGN_VARIABLE, MSG_NOT_ASSIGNABLE);
    *type = variable->type;
    typed.type = (uint32_t)variable->type;
    typed.target = storage_word(*variable);
    if (is_number_or_boolean(variable->type) && compatible(variable->type, ty)) {
        typed.flags = right ? RIGHT_AT : 0;
        typed.source = right ? storage_word(*right) : 0;
        return w.add(typed);
    }
    if (right && !write_number_load(w, node.right, *right)) return false;
    typed.kind = STEP_ASSIGN_STORAGE;
    return w.add(typed);
}

// Reads of numbers and the operations on them that cannot fail.
bool step_is_pure(const ProgramStep& step) {
    if (step.kind == STEP_NUMBER_AT || step.kind == STEP_VALUE || step.kind == STEP_WORD_UNARY ||
        step.kind == STEP_DECIDED)
        return true;
    bool words = step.kind == STEP_WORDS || step.kind == STEP_WORDS_AT || step.kind == STEP_WORDS_AT_AT;
    return words && ((step.flags & FIXED_DIVISOR) || (step.code != OP_DIV && step.code != OP_MOD));
}

// A typed `&&` or `||` (node n, its step last) whose first operand is on the
// stack: when its right operand's steps, from `right`, can neither fail nor
// change anything, they are passed over where the first operand decides.
static bool write_decided_logic(ProgramWriter& w, uint64_t n, uint32_t right) {
    uint64_t op = expr_nodes[n].code;
    if (op != OP_AND && op != OP_OR) return true;
    for (uint32_t i = right; i + 1 < w.used; i++)
        if (!step_is_pure(w.steps[i])) return true;
    if (!w.add(ProgramStep{})) return false;
    memmove(w.steps + right + 1, w.steps + right, (w.used - 1 - right) * sizeof(ProgramStep));
    ProgramStep decided = step_of(STEP_DECIDED, n, op);
    decided.count = w.used - 1 - right;
    w.steps[right] = decided;
    return true;
}

static bool write_binary(ProgramWriter& w, uint64_t n, uint64_t* type) {
    const ExprNode& node = expr_nodes[n];
    const SymbolRecord* right = number_leaf(node.right);
    const SymbolRecord* left = right ? number_leaf(node.left) : nullptr;
    uint64_t tx = 0, ty = 0;
    if (left)
        tx = left->type;
    else if (!write_node(w, node.left, true, &tx))
        return false;
    uint32_t right_steps = w.used;
    if (right)
        ty = right->type;
    else if (!write_node(w, node.right, true, &ty))
        return false;
    MessageId wrong;
    *type = 0;
    if (is_number_or_boolean(tx) && is_number_or_boolean(ty) &&
        types_pass(operator_row(node.code), tx, ty, true, &wrong)) {
        ProgramStep step = step_of(left ? STEP_WORDS_AT_AT : right ? STEP_WORDS_AT : STEP_WORDS, n, node.code);
        *type = result_type(node.code, tx);
        step.flags = tx == TYPE_LONG ? SIGNED : 0;
        // A literal's value never changes: dividing by one other than 0 cannot fail.
        if (right && right->name == nullptr && (node.code == OP_DIV || node.code == OP_MOD) &&
            load32(right->storage) != 0)
            step.flags |= FIXED_DIVISOR;
        step.type = (uint32_t)*type;
        step.target = left ? storage_word(*left) : 0;
        step.source = right ? storage_word(*right) : 0;
        return w.add(step) && (left || write_decided_logic(w, n, right_steps));
    }
    bool texts = tx == TYPE_STRING && ty == TYPE_STRING;
    if (texts && (node.code == OP_EQ || node.code == OP_NE) && types_pass(operator_row(node.code), tx, ty, true, &wrong)) {
        *type = TYPE_BOOLEAN;
        return w.add(step_of(STEP_TEXT_EQUAL, n, node.code));
    }
    // The operands the typed step would have read, in their own steps.
    if (left && !write_number_load(w, node.left, *left)) return false;
    if (right && !write_number_load(w, node.right, *right)) return false;
    return w.add(step_of(STEP_BINARY, n, node.code));
}

static bool write_unary(ProgramWriter& w, uint64_t n, uint64_t* type) {
    const ExprNode& node = expr_nodes[n];
    uint64_t tx;
    if (!write_node(w, node.left, true, &tx)) return false;
    MessageId wrong;
    *type = 0;
    if (!is_number_or_boolean(tx) || !types_pass(operator_row(node.code), tx, 0, false, &wrong))
        return w.add(step_of(STEP_UNARY, n, node.code));
    ProgramStep step = step_of(STEP_WORD_UNARY, n, node.code);
    *type = result_type(node.code, tx);
    step.type = (uint32_t)*type;
    return w.add(step);
}

static bool write_call(ProgramWriter& w, uint64_t n) {
    const ExprNode& call = expr_nodes[n];
    if (!w.add(step_of(STEP_CALL_BEGIN, n))) return false;
    uint64_t base = arg_scratch_top;
    for (uint64_t a = call.left; a != NO_NODE; a = expr_nodes[a].left) arg_scratch[arg_scratch_top++] = a;
    bool ok = true;
    uint64_t count = arg_scratch_top - base;
    for (uint64_t i = arg_scratch_top; ok && i > base; i--) {
        const ExprNode& arg = expr_nodes[arg_scratch[i - 1]];
        uint64_t type;
        if (arg.right == NO_NODE)
            ok = w.add(step_of(STEP_ARG_EMPTY, n));
        else
            ok = write_node(w, arg.right, true, &type) && w.add(step_of(STEP_ARG, n));
    }
    arg_scratch_top = base;
    ProgramStep step = step_of(STEP_CALL, n, call.code);
    step.count = (uint32_t)count;
    return ok && w.add(step);
}

// A named constant: its value in the step where the table fixes it (the
// folders and the desktop are asked for when the step runs).
static bool write_constant(ProgramWriter& w, uint64_t n, uint64_t code, uint64_t* type) {
    bool asked = code == CONST_WINDOWS_DIR || code == CONST_SYSTEM_DIR || code == CONST_CURRENT_DIR ||
                 code == CONST_WID_DESKTOP;
    uint64_t value, fixed_type;
    if (asked || !constant_value(code, &value, &fixed_type)) return w.add(step_of(STEP_CONSTANT, n, code));
    ProgramStep step = step_of(STEP_VALUE, n);
    step.target = value;
    step.type = (uint32_t)fixed_type;
    *type = fixed_type;
    return w.add(step);
}

bool write_node(ProgramWriter& w, uint64_t n, bool contents, uint64_t* type) {
    const ExprNode& node = expr_nodes[n];
    uint64_t code = node.code;
    *type = 0;
    if (is_symbol_code(code)) {
        // A record still without storage is looked at every time.
        if (const SymbolRecord* record = number_leaf(n)) {
            *type = record->type;
            return write_number_load(w, n, *record);
        }
        // A literal text never changes: its address is the value.
        if (const SymbolRecord* record = text_leaf(n); record && record->name == nullptr) {
            ProgramStep step = step_of(STEP_VALUE, n);
            step.target = storage_word(*record);
            step.type = TYPE_STRING;
            *type = TYPE_STRING;
            return w.add(step);
        }
        if (symbol_table[symbol_index(code)].storage != nullptr) *type = symbol_table[symbol_index(code)].type;
        return w.add(step_of(STEP_SYMBOL, n, code));
    }
    if ((code >> 28) == (CODE_CONSTANT >> 28)) return write_constant(w, n, code, type);
    if (is_builtin_code(code)) return write_call(w, n);
    if (code == NODE_ELEMENT) return write_element(w, n, contents, type);
    if (code == NODE_INDEX) return false;  // the parser puts every index under its element
    if (!is_operator_code(code)) return w.add(fail_step(n, MSG_BAD_OPERATION));
    switch (operator_row(code).kind) {
        case KIND_UNARY: return write_unary(w, n, type);
        case KIND_STEP: return write_step(w, n, type);
        case KIND_ASSIGN: return write_assignment(w, n, type);
        case KIND_BINARY: return write_binary(w, n, type);
        case KIND_MARK: break;
    }
    return w.add(fail_step(n, MSG_BAD_OPERATION));
}
