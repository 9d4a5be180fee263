// Every message of vxs.exe (Shift-JIS), from messages.txt: what the error log
// gets and what the fatal message boxes show. log_error them with "%s" or,
// for those with a conversion, as the format.
#pragma once

#include <cstdint>

enum MessageId {
#define MESSAGE(id, text) id,
#include "messages_cp932.inc"
#undef MESSAGE
    MSG_COUNT
};

const char* message(MessageId id);

// Logs message `id`, which has no conversion, and returns 0 (failure), so that
// a failing step can end with `return fail(MSG_...)`.
int fail(MessageId id);

// While set, fail() logs nothing: for a look ahead at code that has not been
// reached, whose faults are reported when it is.
extern bool failures_unlogged;

// The failures met while failures_unlogged was set, in order, with the line
// of each: what a look ahead keeps, to log them once that code is reached.
// The count goes on past the array; the failures after its end are lost.
struct NotedFailure {
    MessageId id;
    int64_t line;
};
constexpr uint32_t NOTED_FAILURES_MAX = 4;
extern NotedFailure noted_failures[NOTED_FAILURES_MAX];
extern uint32_t noted_failure_count;
