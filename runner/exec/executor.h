// The statement executor: runs declarations, blocks, if/else, for, while,
// break, continue, exit and expression statements as the statement reader
// (reader.h) finds them: what each run meets next, the headers, the
// declarations and the step-overs of what is not run. A loop runs from its
// loop program (loop_programs.h) or, where it has none, runs its body from the
// header it was read with on every round.
#pragma once

#include <cstdint>

#include "reader.h"     // STATEMENT_NESTING_MAX, skip_statement
#include "run_state.h"  // declarations_done, loop_round_limit
#include "valuestack.h"  // StackValue

extern uint32_t run_depth;      // run_block activations in progress
extern bool break_pending;
extern bool continue_pending;
extern bool exit_without_value;



// Runs statements from code_pos. The top-level run (the first activation)
// leaves the script's exit value on the ValueStack when it succeeds.
// Returns 1 on success, 0 after the failure was logged.
int run_block();

int declare_variables();
// The size an array declaration gives from its size's value: a ulong other
// than 0 or a long of at least 1; 0, logged, for any other.
int take_array_size(const StackValue& pair, uint64_t* size);
// The statement of that kind whose first word was read last.
int exec_statement(RunItem kind);
int exec_if();
int exec_for();
int exec_while();
int exec_exit();

// Clears the executor's state, the evaluator's and the ValueStack, as at
// process start (the front end has its own reset).
void reset_executor();
