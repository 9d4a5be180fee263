// The whole-file check of a script: the text is read as run_script_text reads
// it (comment removal, tokenizing, the stores' limits), then every statement
// and expression is parsed, reached or not: both branches of every if, every
// loop body. Nothing is evaluated and no built-in is called.
//
// Each fault goes to log_error with the runner's own message, at the line
// the runner would name, and the check goes on after it; the host collects
// the lines. Besides what the runner would refuse on the way, the check logs
// what only a reading of the whole file shows: break or continue outside a
// loop, a built-in called with too many or too few arguments or with a
// literal of the wrong type, a variable that no declaration gives storage,
// and a script saved as UTF-8 outside its comments (at the line of the
// byte-order mark or of the first multi-byte sequence).
#pragma once

#include <cstddef>

// The text is changed in place and must live until the call returns. The
// caller resets the front end and the executor first. Returns false when the
// check had to stop early (the text could not be tokenized to its end, or
// statements nest deeper than the runner takes); what was found is logged.
bool check_script_text(char* text, size_t length);
