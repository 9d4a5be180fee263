// The step loop (step_loop.cpp), internal to the evaluator: runs flat
// programs (program.h) and holds the pool of loop programs.
#pragma once

#include <cstdint>

#include "../frontend/messages.h"  // MessageId
#include "program.h"

constexpr int PROGRAM_STOPPED = 2;  // what run_program gives when a control step stopped it

// Runs the program from `step` to its STEP_RESULT or STEP_DONE. 1: done,
// with the value of an expression; 0: failed (logged); PROGRAM_STOPPED.
// *record is the record of the control step that stopped it, or of the
// expression that failed.
int run_program(const ProgramStep* step, uint64_t* value, uint64_t* type, uint32_t* record);

constexpr uint32_t NO_LINE_RECORD = ~uint32_t(0);
// Adds a copy of `count` steps of an expression's program to the loop
// programs, after a step that sets `line` and names `record` unless that is
// NO_LINE_RECORD.
bool add_loop_steps(const ProgramStep* steps, uint32_t count, int64_t line, uint32_t record);

// Programs of compiled loops, one pool for all: each expression is added as
// its kept parse's program after a step that sets its line and names its
// record (a number the executor gives), then control steps between them.
// A jump's operand is a step of the pool, set_loop_jump sets it later.
enum LoopStepKind : uint8_t {
    PROGRAM_END_STATEMENT,  // drops an expression statement's value; stops if a stop is requested
    PROGRAM_CHECK_STOP,     // stops if a stop is requested
    PROGRAM_DROP,           // drops the value of an expression
    PROGRAM_JUMP,           // goes on at the step given
    PROGRAM_UNLESS,         // drops the value of a condition; goes on at the step given when it is 0 (add_loop_unless)
    PROGRAM_ROUND,          // counts a loop round (count_round); stops if a stop is requested
    PROGRAM_DONE,           // the end of the program
    PROGRAM_PUSH,           // pushes the value of an expression onto the ValueStack (an exit value)
    PROGRAM_STOP,           // requests a stop and stops (`exit`)
};
enum LoopRun { LOOP_RUN_FAILED, LOOP_RUN_DONE, LOOP_RUN_STOPPED };
uint32_t loop_program_size();
void drop_loop_programs(uint32_t size);  // keeps the steps before `size`
bool add_loop_expression(uint32_t start, uint32_t record);
bool add_loop_step(LoopStepKind kind, uint32_t operand);  // operand: a record or a step
void set_loop_jump(uint32_t at, uint32_t to);
// Drops the value of the condition just added and jumps when it is 0; *at
// is the step whose jump set_loop_jump sets.
bool add_loop_unless(uint32_t* at);
// Drops the value of an expression statement just added (PROGRAM_END_STATEMENT).
bool add_loop_statement_end(uint32_t record);
// Counts a loop round (PROGRAM_ROUND), then goes on at step `next`.
bool add_loop_round(uint32_t record, uint32_t next);
// A statement that fails when it is reached, with `fault` at `line`.
bool add_loop_fault(MessageId fault, int64_t line, uint32_t record);
// Runs the program from step `start`: done, failed (logged) or stopped;
// *record is the record of the step that stopped it or of the expression
// that failed.
LoopRun run_loop_program(uint32_t start, uint32_t* record);
