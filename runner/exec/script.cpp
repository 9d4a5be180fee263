/*
 * Carries a script text through comment removal, tokenizing and the top-level block to its exit
 * value, and reads script files whole.
 */
#include "script.h"

#include <cstdio>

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
    // A run that succeeds but yields no value to pop also counts as failed.
    if (!run_block() || !pop_value(&value)) return SCRIPT_FAILED;
    // The exit value is the low 32 bits of the value word.
    *exit_value = static_cast<int32_t>(static_cast<uint32_t>(value.value));
    return SCRIPT_ENDED;
}

bool read_script_file(const char* path, std::vector<char>* text) {
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) text->insert(text->end(), chunk, chunk + n);
    // fread gives 0 at the end and on an error alike; ferror tells them apart.
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}
