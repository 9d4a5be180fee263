/*
 * Looks up message texts by id and sends each failure to the error log or, during a look ahead, to
 * noted_failures.
 */
#include "messages.h"

#include "../base/log.h"
#include "codestream.h"

namespace {
// Built from the same list as MessageId, so each text lies at its id.
const char* const texts[MSG_COUNT] = {
#define MESSAGE(id, text) text,
#include "messages_cp932.inc"
#undef MESSAGE
};
}  // namespace

const char* message(MessageId id) {
    return id >= 0 && id < MSG_COUNT ? texts[id] : "";
}

bool failures_unlogged;
NotedFailure noted_failures[NOTED_FAILURES_MAX];
uint32_t noted_failure_count;

int fail(MessageId id) {
    if (!failures_unlogged) {
        log_error("%s", message(id));
    } else {
        if (noted_failure_count < NOTED_FAILURES_MAX) noted_failures[noted_failure_count] = NotedFailure{id, current_line};
        noted_failure_count++;
    }
    return 0;
}
