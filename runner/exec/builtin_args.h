// What each built-in takes: how many arguments and of which type, one row per
// built-in in dispatch order. The whole-file checker reads it; the handlers
// state the same limits to pop_args and check the same types when called.
#pragma once

#include <cstdint>

#include "../frontend/codestream.h"  // BUILTIN_COUNT

constexpr uint8_t ARGS_UNBOUNDED = 0xFF;  // max of a built-in that takes any number

struct BuiltinArgs {
    uint8_t min;
    uint8_t max;
    // One letter per argument position: N a number (long or ulong), S a string,
    // B a boolean. Upper case: the position has no default, so leaving it empty
    // (or out) is a type error; lower case: a left-out argument takes a default
    // of that type. A built-in with max ARGS_UNBOUNDED repeats the last letter.
    const char* kinds;
    // Non-zero: a number argument at this value or above, past the first
    // position, ends the handler's checks (vkey's keys are taken in order).
    uint32_t ends_checks_at;
};

extern const BuiltinArgs builtin_args[BUILTIN_COUNT];

// The letter for argument position i (0-based) of `row`, 0 past its last one.
char builtin_arg_kind(const BuiltinArgs& row, uint64_t i);
