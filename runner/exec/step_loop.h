// The step loop (step_loop.cpp), internal to the evaluator: runs flat
// programs (program.h) and holds the pool of loop programs.
#pragma once

#include <cstdint>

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
