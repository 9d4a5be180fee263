// Drives the lexer and the classifier over the whole text into the code
// stream.
#include "../base/log.h"
#include "messages.h"
#include "tokenizer.h"

EntryRead tokenize_one(CodeEntry* entry) {
    char token[TOKEN_MAX + 1];
    TokenRead status = read_token(token);
    if (status == TOKEN_TOO_LONG) {
        log_error("%s", message(MSG_TOKEN_TOO_LONG));
        return ENTRY_FAILED;
    }
    if (status == TOKEN_TEXT_ENDED && token[0] == '\0') {
        *entry = CodeEntry{CODE_NONE, current_line};
        return ENTRY_TEXT_ENDED;
    }
    uint64_t code = classify_token(token);
    *entry = CodeEntry{code, current_line};
    if (code == CODE_NONE) return ENTRY_FAILED;
    return status == TOKEN_TEXT_ENDED ? ENTRY_TEXT_ENDED : ENTRY_WRITTEN;
}

static int too_many_codes() {
    log_error("%s", message(MSG_TOO_MANY_CODES));
    return 0;
}

int tokenize_script() {
    code_stream_generation++;
    rewind_script();
    current_line = 1;
    current_code = CODE_NONE;
    decl_type = 0;
    code_count = 0;
    for (uint64_t i = 0;; i++) {
        EntryRead status = tokenize_one(&code_stream[i]);
        if (status == ENTRY_FAILED) return 0;
        if (i + 1 >= CODE_STREAM_SIZE) return too_many_codes();
        if (status == ENTRY_WRITTEN) continue;
        if (code_stream[i].code != CODE_NONE) {
            // The text ended right after a word: it stays part of the program and
            // the end-of-text entry follows it.
            if (i + 1 > CODE_WORDS_MAX) return too_many_codes();
            code_stream[i + 1] = CodeEntry{CODE_NONE, current_line};
            code_count = i + 1;
        } else {
            code_count = i;
        }
        code_pos = 0;
        pushed_back = false;
        return 1;
    }
}
