#include "valuestack.h"

#include "../frontend/vocabulary.h"
#include "../frontend/messages.h"
#include "call_trace.h"
#include "host.h"

uint64_t value_stack[VALUE_STACK_SIZE];
uint64_t stack_top;

void reset_value_stack() {
    stack_top = 0;
}

int push_result(uint64_t value, uint64_t type) {
    if (stack_top >= VALUE_STACK_SIZE) return fail(MSG_STACK_OVERFLOW);
    value_stack[stack_top++] = value;
    // The value word stays pushed when its type word finds no room.
    if (stack_top >= VALUE_STACK_SIZE) return fail(MSG_STACK_OVERFLOW);
    value_stack[stack_top++] = type;
    return 1;
}

// Takes one word off the stack. Once a stop has been requested a missing word
// reads as 0; before that it is an error.
static int pop_word(uint64_t* word) {
    if (stack_top > 0) {
        *word = value_stack[--stack_top];
        return 1;
    }
    *word = 0;
    if (stop_requested) return 1;
    return fail(MSG_STACK_EMPTY);
}

int pop_value(StackValue* out) {
    out->type = 0;
    out->value = 0;
    if (!pop_word(&out->type)) return 0;
    return pop_word(&out->value);
}

int pop_args(StackValue* slots, uint64_t count, uint64_t max, uint64_t min) {
    if (count > max) {
        log_error(message(MSG_TOO_MANY_ARGS), (unsigned long)count, (unsigned long)max);
        return 0;
    }
    if (count < min) {
        log_error(message(MSG_TOO_FEW_ARGS), (unsigned long)count, (unsigned long)min);
        return 0;
    }
    // The top pair belongs to the last argument written.
    for (uint64_t i = count; i >= 1; i--) {
        StackValue pair;
        if (!pop_value(&pair)) return 0;
        if (pair.type != TYPE_NONE) slots[i - 1] = pair;
    }
    return 1;
}

int builtin_dispatch(uint64_t code, uint64_t count) {
    if (!is_builtin_code(code)) return 0;
    if (call_trace) return traced_call(code - CODE_BUILTIN, count);
    return host_builtins[code - CODE_BUILTIN](count);
}
