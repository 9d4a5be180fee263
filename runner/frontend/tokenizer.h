// Turns the loaded script text into the code stream: comment removal first,
// then the lexer (read_token) and the classifier (classify_token).
#pragma once

#include <cstddef>
#include <cstdint>

#include "codestream.h"

// Hands the loaded text to the scanners. The text is not NUL-terminated; it is
// changed in place by strip_comments and must live until tokenizing is done.
void set_script_text(char* text, size_t length);

// Length of the text after comment removal.
size_t script_length();

// Starts the lexer again at the beginning of the text.
void rewind_script();

// 0, or the type keyword of the declaration being read: set by a type
// keyword, cleared by `;`.
extern uint64_t decl_type;

// Removes comments in place, keeping line feeds. 1 on success, 0 for a `*/`
// outside a comment or a block comment left open (the caller logs that).
int strip_comments();

// The word to put in place of a token the classifier refused (it has logged
// why), or CODE_NONE to leave the token out.
typedef uint64_t (*RefusedToken)(const char* token);

// Fills the code stream and sets code_count. 1 on success, 0 after a logged
// failure. Without `on_refused` the first token the classifier refuses ends
// tokenizing, as a run needs; with it tokenizing goes on with the word it
// gives, so that the rest of the text is still read. A token too long or too
// many of them end it either way.
int tokenize_script(RefusedToken on_refused = nullptr);

// What read_token met.
enum TokenRead {
    TOKEN_READY,       // a token is ready and the text goes on
    TOKEN_TEXT_ENDED,  // the text has ended (the token may be empty or hold a last token)
    TOKEN_TOO_LONG,    // the token would be longer than TOKEN_MAX bytes
};

// Reads one token into `token` (NUL-terminated, at most TOKEN_MAX bytes).
TokenRead read_token(char token[TOKEN_MAX + 1]);

// The code word of `token` (entering variables and literals as needed), 0
// after a logged error. Leaves the result in current_code.
uint64_t classify_token(const char* token);
