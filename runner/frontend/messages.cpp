#include "messages.h"

#include "../exec/host.h"

namespace {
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

int fail(MessageId id) {
    if (!failures_unlogged) log_error("%s", message(id));
    return 0;
}
