// Drives the lexer and the classifier over the whole text into the code
// stream.
#include "../exec/host.h"
#include "messages.h"
#include "tokenizer.h"

int tokenize_one(CodeEntry* entry) {
  char token[TOKEN_MAX + 1];
  int status = read_token(token);
  if (status == 1) {
    log_error("%s", message(MSG_TOKEN_TOO_LONG));
    return 1;
  }
  if (status == -1 && token[0] == '\0') {
    *entry = CodeEntry{CODE_NONE, current_line};
    return -1;
  }
  uint64_t code = classify_token(token);
  *entry = CodeEntry{code, current_line};
  return code == CODE_NONE ? 1 : status;
}

static int too_many_codes() {
  log_error("%s", message(MSG_TOO_MANY_CODES));
  return 0;
}

int tokenize_script() {
  rewind_script();
  current_line = 1;
  current_code = CODE_NONE;
  decl_type = 0;
  code_count = 0;
  for (uint64_t i = 0;; i++) {
    int status = tokenize_one(&code_stream[i]);
    if (status == 1) return 0;
    if (i + 1 >= CODE_STREAM_SIZE) return too_many_codes();
    if (status != -1) continue;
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
