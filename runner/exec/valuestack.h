// The ValueStack: every script value that travels between the phases of the
// interpreter travels on it as a (value, type) pair, the value word below the
// type word. Built-in calls push their arguments, the handler pops them with
// pop_args and leaves exactly one result.
#pragma once

#include <cstdint>

#include "../frontend/codestream.h"

constexpr uint64_t VALUE_STACK_SIZE = 4096;  // words; a pair takes two

struct StackValue {
    uint64_t value;
    uint64_t type;  // ValueType tag; 0 when no pair was there
};

extern uint64_t value_stack[VALUE_STACK_SIZE];
extern uint64_t stack_top;  // words in use

// Each returns 1 on success, 0 after logging the failure.
int push_result(uint64_t value, uint64_t type);
int pop_value(StackValue* out);

// Checks `count` against the handler's `max` and `min`, then pops the count
// pairs into slots[0] .. slots[count-1] (slot 0 is the first argument
// written). A pair of type TYPE_NONE leaves its slot as it was, so the
// default that the handler put there stays.
int pop_args(StackValue* slots, uint64_t count, uint64_t max, uint64_t min);

// Calls the handler of built-in `code` (0x80000000 + n) with the argument
// count. A code outside the 25 built-ins fails without a message.
int builtin_dispatch(uint64_t code, uint64_t count);

// True for the two number types, which handlers accept alike.
inline bool is_number_type(uint64_t type) {
    return type == TYPE_LONG || type == TYPE_ULONG;
}

// Empties the stack, as at process start.
void reset_value_stack();
