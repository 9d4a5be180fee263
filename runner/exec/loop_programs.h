// Loop programs: the executor's for and while statements, once written
// from the statement reader's records (run_records.h), run their rounds
// from one loop program (step_loop.h) instead of statement by statement.
// Internal to the executor.
#pragma once

#include <cstdint>

#include "reader.h"  // body_depth

// Runs the loop statement whose keyword (KW_FOR or KW_WHILE) was read last
// from its compiled form, compiling it on its first visit: true, with the
// statement's result in *result, when it was run so; false, with nothing
// done, when it is to be run from the code stream.
bool run_compiled_loop(uint64_t keyword, int* result);

// Whether the loop whose keyword stands at code position `keyword_at` runs
// from a loop program: its first visit wrote one.
bool has_loop_program(uint64_t keyword_at);
