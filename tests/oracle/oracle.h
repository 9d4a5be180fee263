// The reference statement executor: the runner's statements read word by
// word from the code stream on every visit, with nothing kept between visits
// (no kept parses, no kept step-overs, no compiled loops). It shares the
// tokenizer, the expression parser and the evaluator's type rules with the
// runner, and reads the statements with code of its own, so that a change to
// the runner's statement reading can be held against it: same outcome, same
// exit value, same error-log lines.
//
// It is frozen on purpose: it changes only where the runner's behaviour is
// meant to change.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script.h"

// As run_script_text, with the reference executor running the statements.
// The caller resets the front end, the executor and the host first; the
// round bound is the executor's loop_round_limit.
ScriptOutcome oracle_run_script_text(char* text, size_t length, int32_t* exit_value);
