// Expression evaluator: the parser (expression_parser.cpp) builds the tree in
// the node array; evaluate_node walks it, or the step loop (run_program) runs
// the flat program the writer (program_writer.cpp) made of a kept parse.
//
// String results. Every node whose value is a text made during the walk (a
// concatenation, the result of a built-in, a folder constant) keeps that text
// in its own 256-byte slot, indexed like the node. Each node is evaluated once
// per expression, so no two values alive in one expression share a slot, and
// a concatenation never writes into one of its operands. The slots stay valid
// until the next expression starts, by which time the consumer has taken the
// result.
#include "evaluator.h"

#include <cstring>

#include "../frontend/operators.h"
#include "../frontend/vocabulary.h"
#include "../frontend/messages.h"
#include "expression_parser.h"
#include "host.h"
#include "program.h"
#include "run_state.h"
#include "valuestack.h"

static char node_text[NODE_ARRAY_SIZE][STRING_ELEMENT_SIZE];

constexpr size_t STRING_MAX = STRING_ELEMENT_SIZE - 1;  // bytes of a text

// --- evaluation -------------------------------------------------------------
//
// The rules of every kind of node are computed by the functions of this part,
// on values and types; the tree walk (evaluate_node) and the flat programs of
// kept parses (run_program) only decide in which order they are applied.

static uint32_t load32(const uint8_t* at) {
    uint32_t v;
    memcpy(&v, at, 4);
    return v;
}
static void store32(uint8_t* at, uint32_t v) {
    memcpy(at, &v, 4);
}
static uint8_t* word_address(uint64_t word) {
    return (uint8_t*)(uintptr_t)word;
}

bool is_number_or_boolean(uint64_t type) {
    return type == TYPE_BOOLEAN || type == TYPE_LONG || type == TYPE_ULONG;
}

// Copies at most a string value's length, always ending with a NUL.
static void copy_text(char* to, const char* from) {
    size_t n = from ? strnlen(from, STRING_MAX) : 0;
    memmove(to, from, n);
    to[n] = '\0';
}

static const char* variable_name(const SymbolRecord& record) {
    return record.name ? record.name : "";
}

// The record of a symbol leaf with its storage. A name entered during a
// declaration without being declared has none and is refused.
static const SymbolRecord* declared_record(uint64_t code) {
    const SymbolRecord* record = &symbol_table[symbol_index(code)];
    if (record->storage == nullptr) {
        log_error(message(MSG_NOT_DECLARED), variable_name(*record));
        return nullptr;
    }
    return record;
}

static int symbol_value(uint64_t code, uint64_t* value, uint64_t* type) {
    const SymbolRecord* record = declared_record(code);
    if (!record) return 0;
    *type = record->type;
    if (is_number_or_boolean(record->type)) {
        *value = load32(record->storage);
    } else if (record->type == TYPE_STRING) {
        *value = (uint64_t)(uintptr_t)record->storage;
    } else {
        return fail(MSG_UNKNOWN_TYPE);
    }
    return 1;
}

// A named constant; the folder constants are written into slot n.
static int constant_of(uint64_t code, uint64_t n, uint64_t* value, uint64_t* type) {
    char* slot = node_text[n];
    *type = TYPE_STRING;
    *value = text_word(slot);
    switch (code) {
        case CONST_WINDOWS_DIR: host_windows_dir(slot); break;
        case CONST_SYSTEM_DIR: host_system_dir(slot); break;
        case CONST_CURRENT_DIR: host_current_dir(slot); break;
        case CONST_WID_DESKTOP:
            *type = TYPE_ULONG;
            *value = host_desktop_window();
            return 1;
        default:
            if (!constant_value(code, value, type)) return fail(MSG_BAD_OPERATION);
            return 1;
    }
    slot[STRING_MAX] = '\0';
    return 1;
}

// Built-in `code` with its `count` arguments on the ValueStack. A built-in's
// result buffer is overwritten by its next call: a text is kept in slot n.
static int call_result(uint64_t code, uint64_t count, uint64_t n, uint64_t* value, uint64_t* type) {
    if (!builtin_dispatch(code, count)) return 0;
    StackValue result;
    if (!pop_value(&result)) return 0;
    *type = result.type;
    *value = result.value;
    if (result.type == TYPE_STRING) {
        copy_text(node_text[n], word_text(result.value));
        *value = text_word(node_text[n]);
    }
    return 1;
}

// The address of element `index` of the record of `code`, the indexed leaf.
// Only a variable or a literal can be indexed: its record gives the bounds.
static int element_address(uint64_t code, uint64_t index, uint64_t* value, uint64_t* type) {
    if (!is_symbol_code(code)) return fail(MSG_BAD_OPERATION);
    const SymbolRecord* record = declared_record(code);
    if (!record) return 0;
    uint64_t size;
    if (is_number_or_boolean(record->type)) {
        size = NUMBER_ELEMENT_SIZE;
    } else if (record->type == TYPE_STRING) {
        size = STRING_ELEMENT_SIZE;
    } else {
        return fail(MSG_UNKNOWN_TYPE);
    }
    uint32_t i = (uint32_t)index;
    if (i >= record->count) return fail(MSG_ARRAY_RANGE);
    *type = record->type;
    *value = (uint64_t)(uintptr_t)(record->storage + size * i);
    return 1;
}

// An element of a number type is read through its address.
static uint64_t element_contents(uint64_t address, uint64_t type) {
    return type != TYPE_STRING ? load32(word_address(address)) : address;
}

static uint8_t type_class(uint64_t type) {
    switch (type) {
        case TYPE_BOOLEAN: return T_BOOLEAN;
        case TYPE_LONG:
        case TYPE_ULONG: return T_NUMBER;
        case TYPE_STRING: return T_STRING;
        default: return T_OTHER;
    }
}

// The same type, or one long and the other ulong.
bool compatible(uint64_t a, uint64_t b) {
    return a == b || (type_class(a) == T_NUMBER && type_class(b) == T_NUMBER);
}

// Whether operand types pass an operator's exclusions and the compatibility
// it asks for (y is 0 for a unary operator); *wrong is the fault otherwise.
bool types_pass(const OperatorRow& rule, uint64_t x, uint64_t y, bool binary, MessageId* wrong) {
    *wrong = MSG_BAD_OPERATION;
    uint8_t classes = type_class(x) | (binary ? type_class(y) : 0);
    if (classes & rule.excluded) return false;
    if (rule.compat == COMPAT_NONE) return true;
    if (rule.compat == COMPAT_UNLESS_STRINGS && x == TYPE_STRING && y == TYPE_STRING) return true;
    *wrong = MSG_TYPE_MISMATCH;
    return compatible(x, y);
}

static int check_types(const OperatorRow& rule, uint64_t x, uint64_t y, bool binary) {
    MessageId wrong;
    return types_pass(rule, x, y, binary, &wrong) ? 1 : fail(wrong);
}

static int concatenate(uint64_t n, const char* x, const char* y, uint64_t* value) {
    size_t lx = strnlen(x, STRING_MAX), ly = strnlen(y, STRING_MAX);
    // The result keeps one byte short of a full text.
    if (lx + ly + 1 >= STRING_ELEMENT_SIZE) return fail(MSG_STRING_TOO_LONG);
    char* slot = node_text[n];
    memcpy(slot, x, lx);
    memcpy(slot + lx, y, ly);
    slot[lx + ly] = '\0';
    *value = text_word(slot);
    return 1;
}

// A prefix operator on a value word whose type has passed its check.
static uint64_t unary_value(uint64_t op, uint64_t x) {
    switch (op) {
        case OP_NOT: return x == 0;
        case OP_BITNOT: return ~x;
        case OP_NEGATE: return (uint32_t)(0u - (uint32_t)x);
    }
    return x;  // unary +
}

static int unary_result(uint64_t op, uint64_t x, uint64_t tx, uint64_t* value, uint64_t* type) {
    if (!check_types(operator_row(op), tx, 0, false)) return 0;
    *type = result_type(op, tx);
    *value = unary_value(op, x);
    return 1;
}

// A binary operator on two value words whose types have passed its check
// (no strings); `signed_compare` when the first operand is a long. Inlined
// into the typed step of the programs, where it is most of the work.
__attribute__((always_inline)) static inline int word_value(uint64_t op, uint64_t x, uint64_t y, bool signed_compare,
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

static int word_result(uint64_t op, uint64_t x, uint64_t tx, uint64_t y, uint64_t* value, uint64_t* type) {
    *type = result_type(op, tx);
    return word_value(op, x, y, tx == TYPE_LONG, value);
}

// A binary operator; a concatenation is written into slot n.
static int binary_result(uint64_t op, uint64_t n, uint64_t x, uint64_t tx, uint64_t y, uint64_t ty, uint64_t* value,
                         uint64_t* type) {
    if (!check_types(operator_row(op), tx, ty, true)) return 0;
    if (tx == TYPE_STRING && op == OP_ADD) {
        *type = tx;
        return concatenate(n, word_text(x), word_text(y), value);
    }
    if (tx == TYPE_STRING && (op == OP_EQ || op == OP_NE)) {
        bool equal = strcmp(word_text(x), word_text(y)) == 0;
        *value = op == OP_EQ ? equal : !equal;
        *type = TYPE_BOOLEAN;
        return 1;
    }
    return word_result(op, x, tx, y, value, type);
}

// The storage of a named variable that `=`, `++` and `--` change: 1 found,
// 0 failed (logged), -1 no named variable (the caller names the fault).
static int variable_target(uint64_t code, uint8_t** at, uint64_t* type) {
    if (!is_symbol_code(code) || !symbol_table[symbol_index(code)].name) return -1;
    const SymbolRecord* record = declared_record(code);
    if (!record) return 0;
    *at = record->storage;
    *type = record->type;
    return 1;
}

// `++` and `--`, prefix and postfix, on the 32-bit value at `at` of a type
// that has passed the check: the value the expression gives.
static uint64_t step_value(uint64_t op, uint8_t* at) {
    uint32_t old = load32(at);
    uint32_t now = (op == OP_PREINC || op == OP_POSTINC) ? old + 1 : old - 1;
    store32(at, now);
    return (op == OP_PREINC || op == OP_PREDEC) ? now : old;
}

static int step_result(uint64_t op, uint8_t* at, uint64_t target_type, uint64_t* value, uint64_t* type) {
    if (!check_types(operator_row(op), target_type, 0, false)) return 0;
    *type = target_type;
    *value = step_value(op, at);
    return 1;
}

static int assign_result(uint8_t* at, uint64_t tx, uint64_t y, uint64_t ty, uint64_t* value, uint64_t* type) {
    if (!compatible(tx, ty)) return fail(MSG_TYPE_MISMATCH);
    *type = tx;
    if (tx == TYPE_STRING) {
        copy_text((char*)at, word_text(y));
        *value = (uint64_t)(uintptr_t)at;
    } else {
        store32(at, (uint32_t)y);
        *value = y;
    }
    return 1;
}

// --- the tree walk ------------------------------------------------------------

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

struct Operand {
    uint64_t value, type;
};

static Operand operand_stack[NODE_ARRAY_SIZE + 1];

// The pool of loop programs: their expressions' steps and control steps.
constexpr uint32_t LOOP_STEPS_MAX = 4 * CODE_STREAM_SIZE;
static ProgramStep loop_steps[LOOP_STEPS_MAX];
static uint32_t loop_steps_used;

constexpr int PROGRAM_STOPPED = 2;  // what run_program gives when a control step stopped it

// Runs the steps from `step` to `end`, or to STEP_DONE. 1: done, with the
// value of an expression; 0: failed (logged); PROGRAM_STOPPED. *record is
// the record of the control step that stopped it, or of the expression that
// failed.
static int run_program(const ProgramStep* step, const ProgramStep* end, uint64_t* value, uint64_t* type,
                       uint32_t* record) {
    Operand* top = operand_stack;  // next free pair
    for (; step < end; step++) {
        switch (step->kind) {
            case STEP_NUMBER_AT:
                top->value = load32(word_address(step->target));
                top->type = step->type;
                top++;
                break;
            case STEP_SYMBOL:
                if (!symbol_value(step->code, &top->value, &top->type)) return 0;
                top++;
                break;
            case STEP_VALUE:
                top->value = step->target;
                top->type = step->type;
                top++;
                break;
            case STEP_CONSTANT:
                if (!constant_of(step->code, step->node, &top->value, &top->type)) return 0;
                top++;
                break;
            case STEP_CALL_BEGIN:
                if (!declarations_done) return fail(MSG_CALL_IN_DECLARATION);
                break;
            case STEP_ARG:
                top--;
                if (!push_result(top->value, top->type)) return 0;
                break;
            case STEP_ARG_EMPTY:
                if (!push_result(0, TYPE_NONE)) return 0;
                break;
            case STEP_CALL:
                if (!call_result(step->code, step->count, step->node, &top->value, &top->type)) return 0;
                top++;
                break;
            case STEP_INDEX:
                if (!element_address(step->code, top[-1].value, &top[-1].value, &top[-1].type)) return 0;
                break;
            case STEP_LOAD: top[-1].value = element_contents(top[-1].value, top[-1].type); break;
            case STEP_UNARY:
                if (!unary_result(step->code, top[-1].value, top[-1].type, &top[-1].value, &top[-1].type)) return 0;
                break;
            case STEP_BINARY:
                top--;
                // Two numbers pass every operator's check.
                if (is_number_type(top[-1].type) && is_number_type(top->type)) {
                    if (!word_result(step->code, top[-1].value, top[-1].type, top->value, &top[-1].value,
                                     &top[-1].type))
                        return 0;
                    break;
                }
                if (!binary_result(step->code, step->node, top[-1].value, top[-1].type, top->value, top->type,
                                   &top[-1].value, &top[-1].type))
                    return 0;
                break;
            case STEP_STEP_ELEMENT:
                if (!step_result(step->code, word_address(top[-1].value), top[-1].type, &top[-1].value, &top[-1].type))
                    return 0;
                break;
            case STEP_STEP_VARIABLE: {
                uint8_t* at;
                uint64_t target_type;
                int found = variable_target(step->target, &at, &target_type);
                if (found < 0) return fail(MSG_BAD_OPERATION);
                if (found == 0 || !step_result(step->code, at, target_type, &top->value, &top->type)) return 0;
                top++;
                break;
            }
            case STEP_ASSIGN_ELEMENT:
                top--;
                if (!assign_result(word_address(top->value), top->type, top[-1].value, top[-1].type, &top[-1].value,
                                   &top[-1].type))
                    return 0;
                break;
            case STEP_ASSIGN_VARIABLE: {
                uint8_t* at;
                uint64_t target_type;
                int found = variable_target(step->target, &at, &target_type);
                if (found < 0) return fail(MSG_NOT_ASSIGNABLE);
                if (found == 0 ||
                    !assign_result(at, target_type, top[-1].value, top[-1].type, &top[-1].value, &top[-1].type))
                    return 0;
                break;
            }
            case STEP_STEP_STORAGE:
                if (!step_result(step->code, word_address(step->target), step->type, &top->value, &top->type)) return 0;
                top++;
                break;
            case STEP_ASSIGN_STORAGE:
                if (!assign_result(word_address(step->target), step->type, top[-1].value, top[-1].type, &top[-1].value,
                                   &top[-1].type))
                    return 0;
                break;
            case STEP_FAIL: return fail((MessageId)step->count);
            case STEP_WORDS:
                top--;
                if (!word_value(step->code, top[-1].value, top->value, step->flags & SIGNED, &top[-1].value)) return 0;
                top[-1].type = step->type;
                break;
            case STEP_WORDS_AT: {
                uint64_t y = load32(word_address(step->source));
                if (!word_value(step->code, top[-1].value, y, step->flags & SIGNED, &top[-1].value)) return 0;
                top[-1].type = step->type;
                break;
            }
            case STEP_WORDS_AT_AT: {
                uint64_t x = load32(word_address(step->target)), y = load32(word_address(step->source));
                if (!word_value(step->code, x, y, step->flags & SIGNED, &top->value)) return 0;
                (top++)->type = step->type;
                break;
            }
            case STEP_TEST_AT_AT: {
                uint64_t x = load32(word_address(step->target)), y = load32(word_address(step->source)), v;
                if (!word_value(step->code, x, y, step->flags & SIGNED, &v)) return 0;
                if (v == 0) step = loop_steps + step->count - 1;
                break;
            }
            case STEP_TEST_AT: {
                uint64_t y = load32(word_address(step->source)), v;
                top--;
                if (!word_value(step->code, top->value, y, step->flags & SIGNED, &v)) return 0;
                if (v == 0) step = loop_steps + step->count - 1;
                break;
            }
            case STEP_DECIDED:
                if ((top[-1].value != 0) == (step->code == OP_OR)) {
                    top[-1].value = step->code == OP_OR;
                    top[-1].type = TYPE_BOOLEAN;
                    step += step->count;
                }
                break;
            case STEP_LINE:
                current_line = (int64_t)step->target;
                *record = step->count;
                break;
            case STEP_END_STATEMENT:
                top--;
                if (!stop_requested) break;
                *record = step->count;
                return PROGRAM_STOPPED;
            case STEP_CHECK_STOP:
                if (!stop_requested) break;
                *record = step->count;
                return PROGRAM_STOPPED;
            case STEP_DROP: top--; break;
            case STEP_JUMP: step = loop_steps + step->count - 1; break;
            case STEP_UNLESS:
                top--;
                if (top->value == 0) step = loop_steps + step->count - 1;
                break;
            case STEP_ROUND:
                count_round();
                if (!stop_requested) break;
                *record = step->count;
                return PROGRAM_STOPPED;
            case STEP_ROUND_JUMP:
                count_round();
                if (stop_requested) {
                    *record = step->count;
                    return PROGRAM_STOPPED;
                }
                step = loop_steps + step->target - 1;
                break;
            case STEP_STEP_STATEMENT:
                step_value(step->code, word_address(step->target));
                if (!stop_requested) break;
                *record = step->count;
                return PROGRAM_STOPPED;
            case STEP_STORE_STATEMENT:
                if (step->flags & RIGHT_AT)
                    store32(word_address(step->target), load32(word_address(step->source)));
                else
                    store32(word_address(step->target), (uint32_t)(--top)->value);
                if (!stop_requested) break;
                *record = step->count;
                return PROGRAM_STOPPED;
            case STEP_DONE: return 1;
            case STEP_STOP:
                stop_requested = 1;
                *record = step->count;
                return PROGRAM_STOPPED;
            case STEP_WORD_UNARY:
                top[-1].value = unary_value(step->code, top[-1].value);
                top[-1].type = step->type;
                break;
            case STEP_ELEMENT: {
                if (step->flags & RIGHT_AT) (top++)->value = load32(word_address(step->source));
                uint32_t i = (uint32_t)top[-1].value;
                if (i >= step->count) return fail(MSG_ARRAY_RANGE);
                uint8_t* element = word_address(step->target) + NUMBER_ELEMENT_SIZE * i;
                top[-1].value = step->flags & CONTENTS ? load32(element) : (uint64_t)(uintptr_t)element;
                top[-1].type = step->type;
                break;
            }
            case STEP_TEXT_ELEMENT: {
                if (step->flags & RIGHT_AT) (top++)->value = load32(word_address(step->source));
                uint32_t i = (uint32_t)top[-1].value;
                if (i >= step->count) return fail(MSG_ARRAY_RANGE);
                top[-1].value = (uint64_t)(uintptr_t)(word_address(step->target) + STRING_ELEMENT_SIZE * i);
                top[-1].type = TYPE_STRING;
                break;
            }
            case STEP_TEXT_EQUAL: {
                top--;
                bool equal = strcmp(word_text(top[-1].value), word_text(top->value)) == 0;
                top[-1].value = step->code == OP_EQ ? equal : !equal;
                top[-1].type = TYPE_BOOLEAN;
                break;
            }
            case STEP_STEP_NUMBER:
                if (step->flags & TO_ADDRESS) {
                    top[-1].value = step_value(step->code, word_address(top[-1].value));
                } else {
                    top->value = step_value(step->code, word_address(step->target));
                    top++;
                }
                top[-1].type = step->type;
                break;
            case STEP_STORE_NUMBER: {
                uint8_t* at = word_address(step->target);
                if (step->flags & TO_ADDRESS) at = word_address((--top)->value);
                if (step->flags & RIGHT_AT) (top++)->value = load32(word_address(step->source));
                store32(at, (uint32_t)top[-1].value);
                top[-1].type = step->type;
                break;
            }
        }
    }
    *value = top[-1].value;
    *type = top[-1].type;
    return 1;
}

// --- parsed expressions kept ----------------------------------------------------
//
// A parse reads nothing but the code stream from the word after `first`, so
// its outcome depends only on where it starts. The first successful parse at
// each position is kept: its tree as a flat program, and the cursor as the
// parse left it. A later visit puts the cursor back there and runs the
// program, which does what walking the tree parsed again would do; what it
// logs carries the same line. A failed parse is not kept: it fails again,
// with its messages, whenever it is reached.
//
// Bounds: one entry per code-stream position (32,769 x 40 bytes) and a pool
// of program steps (KEPT_STEPS_MAX x 32 bytes): 5.5 MB in all. A parse whose
// program does not fit in the pool any more is simply not kept.

bool keep_parsed_expressions = true;

constexpr uint32_t KEPT_STEPS_MAX = 4 * CODE_STREAM_SIZE;

struct KeptExpression {
    uint64_t first;      // the expression's first word; 0: nothing kept here
    uint64_t end_code;   // current_code after the parse
    int64_t end_line;    // current_line after the parse
    uint32_t end_pos;    // code_pos after the parse
    uint32_t step_base;  // the program in kept_steps
    uint32_t step_count;
    bool gives_back;  // the word that ended the parse is given back
    bool pure;        // its program can neither fail nor change anything
    bool silent;      // its program can neither fail nor log anything
};

static_assert(sizeof(KeptExpression) <= 40 && sizeof(ProgramStep) <= 32, "the bounds stated above");
static KeptExpression kept[CODE_STREAM_SIZE + 1];
static ProgramStep kept_steps[KEPT_STEPS_MAX];
static uint32_t kept_steps_used;
static uint64_t kept_for_stream;  // code_stream_generation the entries belong to

void forget_parsed_expressions() {
    memset(kept, 0, sizeof kept);
    kept_steps_used = 0;
    kept_for_stream = code_stream_generation;
}

static void keep_parse(uint64_t start, uint64_t first, int64_t root) {
    if (start > CODE_STREAM_SIZE) return;
    ProgramWriter w{kept_steps + kept_steps_used, KEPT_STEPS_MAX - kept_steps_used, 0};
    arg_scratch_top = 0;
    uint64_t type;
    if (!write_node(w, (uint64_t)root, true, &type)) return;
    KeptExpression& k = kept[start];
    k.first = first;
    k.end_code = current_code;
    k.end_line = current_line;
    k.end_pos = (uint32_t)code_pos;
    k.step_base = kept_steps_used;
    k.step_count = w.used;
    k.gives_back = pushed_back;
    k.pure = k.silent = true;
    for (uint32_t i = 0; i < w.used; i++) {
        const ProgramStep& step = w.steps[i];
        k.pure = k.pure && step_is_pure(step);
        k.silent = k.silent && (step_is_pure(step) || step.kind == STEP_STEP_NUMBER || step.kind == STEP_STORE_NUMBER);
    }
    kept_steps_used += w.used;
}

// The kept parse of the expression that starts with `first`, read just
// before code_pos, or null.
static const KeptExpression* kept_parse(uint64_t first) {
    if (!keep_parsed_expressions || pushed_back) return nullptr;
    if (kept_for_stream != code_stream_generation) forget_parsed_expressions();
    if (code_pos > CODE_STREAM_SIZE) return nullptr;
    const KeptExpression& k = kept[code_pos];
    return k.first == first && first != CODE_NONE ? &k : nullptr;
}

// --- entry --------------------------------------------------------------------

static void move_past(const KeptExpression* k) {
    code_pos = k->end_pos;
    current_code = k->end_code;
    current_line = k->end_line;
    pushed_back = k->gives_back;
}

// Runs the kept program of `k` after putting the cursor where its parse
// ended; *out is the expression's value.
static int run_kept(const KeptExpression* k, StackValue* out) {
    move_past(k);
    const ProgramStep* program = kept_steps + k->step_base;
    uint32_t record;
    return run_program(program, program + k->step_count, &out->value, &out->type, &record);
}

bool keep_expression(uint64_t first, uint32_t* start) {
    uint64_t at = code_pos;
    if (!kept_parse(first)) {
        bool unlogged = failures_unlogged;
        failures_unlogged = true;
        int parsed = eval_expression(first, false);
        failures_unlogged = unlogged;
        if (!parsed || at > CODE_STREAM_SIZE || kept[at].first != first || first == CODE_NONE) return false;
        *start = (uint32_t)at;
        return true;
    }
    *start = (uint32_t)at;
    move_past(&kept[at]);
    return true;
}

bool kept_expression_pure(uint32_t start) {
    return kept[start].pure;
}

bool kept_expression_true(uint32_t start) {
    const KeptExpression& k = kept[start];
    const ProgramStep& step = kept_steps[k.step_base];
    return k.step_count == 1 && step.kind == STEP_VALUE && step.target != 0 && is_number_or_boolean(step.type);
}

void cursor_after_kept(uint32_t start) {
    move_past(&kept[start]);
}

int eval_value(uint64_t first, StackValue* out) {
    // With room for the pair, pushing it and popping it again would give back
    // just this pair; near a full stack the push and its message are made.
    if (stack_top + 2 < VALUE_STACK_SIZE) {
        if (const KeptExpression* k = kept_parse(first)) return run_kept(k, out);
    }
    return eval_expression(first, true) && pop_value(out);
}

int eval_expression(uint64_t first, bool evaluate) {
    if (const KeptExpression* k = kept_parse(first)) {
        if (!evaluate) {
            move_past(k);
            return 1;
        }
        StackValue v;
        return run_kept(k, &v) && push_result(v.value, v.type);
    }
    bool keep = keep_parsed_expressions && !pushed_back;
    uint64_t start = code_pos;
    int64_t root;
    if (!parse_expression(first, &root)) return 0;
    if (keep) keep_parse(start, first, root);
    if (!evaluate) return 1;
    arg_scratch_top = 0;
    uint64_t value;
    return read_operand((uint64_t)root, &value) && push_result(value, expr_nodes[root].type);
}

// --- loop programs ------------------------------------------------------------
//
// A compiled loop is one program: a copy of the kept program of each of its
// expressions, each after a line step, with control steps between them.
// Bound: LOOP_STEPS_MAX x 32 bytes, 4 MB; a loop that does not fit is not
// compiled.

uint32_t loop_program_size() {
    return loop_steps_used;
}

void drop_loop_programs(uint32_t size) {
    loop_steps_used = size;
}

bool add_loop_step(LoopStepKind kind, uint32_t operand) {
    if (loop_steps_used >= LOOP_STEPS_MAX) return false;
    static const StepKind KINDS[] = {STEP_END_STATEMENT, STEP_CHECK_STOP, STEP_DROP, STEP_JUMP, STEP_UNLESS,
                                     STEP_ROUND,         STEP_DONE,       STEP_ARG,  STEP_STOP};
    ProgramStep step = step_of(KINDS[kind], 0);
    step.count = operand;
    loop_steps[loop_steps_used++] = step;
    return true;
}

bool add_loop_statement_end(uint32_t record) {
    // A ++, -- or store into a variable's number just written ends the
    // statement in the same step.
    if (loop_steps_used > 0) {
        ProgramStep& last = loop_steps[loop_steps_used - 1];
        bool variable = (last.flags & TO_ADDRESS) == 0;
        if (variable && (last.kind == STEP_STEP_NUMBER || last.kind == STEP_STORE_NUMBER)) {
            last.kind = last.kind == STEP_STEP_NUMBER ? STEP_STEP_STATEMENT : STEP_STORE_STATEMENT;
            last.count = record;
            return true;
        }
    }
    return add_loop_step(PROGRAM_END_STATEMENT, record);
}

bool add_loop_round(uint32_t record, uint32_t next) {
    if (!add_loop_step(PROGRAM_ROUND, record)) return false;
    loop_steps[loop_steps_used - 1].kind = STEP_ROUND_JUMP;
    loop_steps[loop_steps_used - 1].target = next;
    return true;
}

bool add_loop_unless(uint32_t* at) {
    // A comparison of numbers just written tests and jumps in one step.
    if (loop_steps_used > 0) {
        ProgramStep& last = loop_steps[loop_steps_used - 1];
        bool logic = last.code == OP_AND || last.code == OP_OR;
        if (!logic && (last.kind == STEP_WORDS_AT_AT || last.kind == STEP_WORDS_AT)) {
            last.kind = last.kind == STEP_WORDS_AT_AT ? STEP_TEST_AT_AT : STEP_TEST_AT;
            *at = loop_steps_used - 1;
            return true;
        }
    }
    *at = loop_steps_used;
    return add_loop_step(PROGRAM_UNLESS, 0);
}

bool add_loop_expression(uint32_t start, uint32_t record) {
    const KeptExpression& k = kept[start];
    if (loop_steps_used + 1 + k.step_count > LOOP_STEPS_MAX) return false;
    // A program that can neither fail nor log needs neither its line nor its record.
    if (!k.silent) {
        ProgramStep line = step_of(STEP_LINE, 0);
        line.count = record;
        line.target = (uint64_t)k.end_line;
        loop_steps[loop_steps_used++] = line;
    }
    memcpy(loop_steps + loop_steps_used, kept_steps + k.step_base, k.step_count * sizeof(ProgramStep));
    loop_steps_used += k.step_count;
    return true;
}

bool add_loop_fault(MessageId fault, int64_t line, uint32_t record) {
    if (loop_steps_used + 2 > LOOP_STEPS_MAX) return false;
    ProgramStep at = step_of(STEP_LINE, 0);
    at.count = record;
    at.target = (uint64_t)line;
    loop_steps[loop_steps_used++] = at;
    ProgramStep failure = step_of(STEP_FAIL, 0);
    failure.count = fault;
    loop_steps[loop_steps_used++] = failure;
    return true;
}

void set_loop_jump(uint32_t at, uint32_t to) {
    loop_steps[at].count = to;
}

LoopRun run_loop_program(uint32_t start, uint32_t* record) {
    uint64_t value, type;
    int run = run_program(loop_steps + start, loop_steps + LOOP_STEPS_MAX, &value, &type, record);
    return run == 1 ? LOOP_RUN_DONE : run == 0 ? LOOP_RUN_FAILED : LOOP_RUN_STOPPED;
}
