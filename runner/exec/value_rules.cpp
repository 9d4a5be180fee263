// The value rules (value_rules.h): what every kind of node computes, on
// values and types.
//
// String results. Every node whose value is a text made during an
// evaluation (a concatenation, the result of a built-in, a folder constant)
// keeps that text in its own 256-byte slot, indexed like the node. Each node
// is evaluated once per expression, so no two values alive in one
// expression share a slot, and a concatenation never writes into one of its
// operands. The slots stay valid until the next expression starts, by which
// time the consumer has taken the result.
#include "value_rules.h"

#include <cstring>

#include "../frontend/messages.h"
#include "../frontend/vocabulary.h"
#include "host.h"
#include "valuestack.h"

static char node_text[NODE_ARRAY_SIZE][STRING_ELEMENT_SIZE];

constexpr size_t STRING_MAX = STRING_ELEMENT_SIZE - 1;  // bytes of a text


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

int symbol_value(uint64_t code, uint64_t* value, uint64_t* type) {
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
int constant_of(uint64_t code, uint64_t n, uint64_t* value, uint64_t* type) {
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
int call_result(uint64_t code, uint64_t count, uint64_t n, uint64_t* value, uint64_t* type) {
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
int element_address(uint64_t code, uint64_t index, uint64_t* value, uint64_t* type) {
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


int unary_result(uint64_t op, uint64_t x, uint64_t tx, uint64_t* value, uint64_t* type) {
    if (!check_types(operator_row(op), tx, 0, false)) return 0;
    *type = result_type(op, tx);
    *value = unary_value(op, x);
    return 1;
}


int word_result(uint64_t op, uint64_t x, uint64_t tx, uint64_t y, uint64_t* value, uint64_t* type) {
    *type = result_type(op, tx);
    return word_value(op, x, y, tx == TYPE_LONG, value);
}

// A binary operator; a concatenation is written into slot n.
int binary_result(uint64_t op, uint64_t n, uint64_t x, uint64_t tx, uint64_t y, uint64_t ty, uint64_t* value,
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
int variable_target(uint64_t code, uint8_t** at, uint64_t* type) {
    if (!is_symbol_code(code) || !symbol_table[symbol_index(code)].name) return -1;
    const SymbolRecord* record = declared_record(code);
    if (!record) return 0;
    *at = record->storage;
    *type = record->type;
    return 1;
}


int step_result(uint64_t op, uint8_t* at, uint64_t target_type, uint64_t* value, uint64_t* type) {
    if (!check_types(operator_row(op), target_type, 0, false)) return 0;
    *type = target_type;
    *value = step_value(op, at);
    return 1;
}

int assign_result(uint8_t* at, uint64_t tx, uint64_t y, uint64_t ty, uint64_t* value, uint64_t* type) {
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
