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

// Fills the code stream and sets code_count. 1 on success, 0 after a logged
// failure.
int tokenize_script();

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

// What tokenize_one did.
enum EntryRead {
    ENTRY_WRITTEN,     // entry written, more text follows
    ENTRY_TEXT_ENDED,  // the text has ended (entry written; code 0 when no token was left)
    ENTRY_FAILED,      // error, logged
};

// Reads and classifies one token into *entry.
EntryRead tokenize_one(CodeEntry* entry);
