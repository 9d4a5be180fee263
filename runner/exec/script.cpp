#include "script.h"

#include "../frontend/codestream.h"
#include "../frontend/messages.h"
#include "../frontend/tokenizer.h"
#include "executor.h"
#include "host.h"
#include "valuestack.h"

ScriptOutcome run_script_text(char* text, size_t length, int32_t* exit_value) {
    set_script_text(text, length);
    current_line = 1;
    if (!strip_comments()) {
        log_error("%s", message(MSG_BAD_COMMENT));
        return SCRIPT_FAILED;
    }
    if (!tokenize_script()) return SCRIPT_FAILED;
    StackValue value = {};
    if (!run_block() || !pop_value(&value)) return SCRIPT_FAILED;
    // The exit value is the low 32 bits of the value word.
    *exit_value = static_cast<int32_t>(static_cast<uint32_t>(value.value));
    return SCRIPT_ENDED;
}
