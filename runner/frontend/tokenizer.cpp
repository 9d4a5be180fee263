// Drives the lexer and the classifier over the whole text into the code
// stream.
#include "../base/log.h"
#include "messages.h"
#include "tokenizer.h"

namespace {

int too_many_codes() {
    log_error("%s", message(MSG_TOO_MANY_CODES));
    return 0;
}

}  // namespace

int tokenize_script(RefusedToken on_refused) {
    code_stream_generation++;
    rewind_script();
    current_line = 1;
    current_code = CODE_NONE;
    decl_type = 0;
    code_count = 0;
    uint64_t count = 0;  // words written
    for (;;) {
        char token[TOKEN_MAX + 1];
        TokenRead status = read_token(token);
        if (status == TOKEN_TOO_LONG) {
            log_error("%s", message(MSG_TOKEN_TOO_LONG));
            return 0;
        }
        bool ended = status == TOKEN_TEXT_ENDED;
        if (!ended || token[0] != '\0') {
            uint64_t code = classify_token(token);
            if (code == CODE_NONE) {
                if (!on_refused) return 0;
                // The next token is classified after the word in its place.
                current_code = code = on_refused(token);
            }
            if (code != CODE_NONE) {
                code_stream[count] = CodeEntry{code, current_line};
                // The end-of-text entry must still fit after it.
                if (count + 1 >= CODE_STREAM_SIZE) return too_many_codes();
                count++;
            }
        }
        if (ended) break;
    }
    // The end-of-text entry follows the last word, even one the text ended
    // right after.
    if (count > CODE_WORDS_MAX) return too_many_codes();
    code_stream[count] = CodeEntry{CODE_NONE, current_line};
    code_count = count;
    code_pos = 0;
    pushed_back = false;
    return 1;
}
