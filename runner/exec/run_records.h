// The statement reader's records of a loop statement, for its loop program
// (loop_programs.h): the loop read ahead once, the way the executor reads
// it when every branch is taken and every statement ends where its
// step-over ends. Each run of the loop (its body, the then and else parts of
// an if, the bodies of loops inside) is a record, with the statements it
// holds in the order they are read and the places the executor's cursor
// passes: before and after each statement's first word, where a break or
// continue leaves the runs around it, where each run ends. Reading only
// reads: no expression is evaluated and no fault is logged.
//
// A loop has no records (it is run by the executor) when the way the
// executor reads it is not plain: an expression that does not parse or
// is not ended by `;`, a header that does not open, a way out of a break or
// continue that would begin a statement or reach the end of the program, a
// body or branch whose step-over meets a fault or ends elsewhere than its
// reading, a run that the program ends inside, bodies nested deeper than
// the nesting cap, or more runs or statements than the stores hold.
#pragma once

#include <cstdint>

#include "reader.h"  // RunItem, Via, HeaderPlace

constexpr uint32_t NO_RECORD = ~uint32_t(0);

// A run of statements, read as statements_from reads a nested one.
struct RunRecord {
    uint32_t parent;      // the run of the statement around it; NO_RECORD: that statement is the loop read
    uint32_t braces;      // braces of the parent run still open after that statement
    uint32_t first_step;  // its first statement; NO_RECORD: none
    uint16_t level;       // bodies it is inside, its own included, from the loop read
    Via via;
    HeaderPlace end;      // where its reading ends
};

// One step of a run: a statement, or an empty statement (`;`). After a
// break, continue, exit or a statement that only fails, the rest of the run
// is only stepped over: that statement is the run's last step.
struct StepRecord {
    RunItem item;        // the statement's kind; RUN_EMPTY: an empty statement
    uint32_t word;       // its first word
    uint32_t braces;     // braces of its run open when it begins
    uint32_t next;       // the next step of its run; NO_RECORD: none
    uint32_t kept;       // an expression statement: its kept parse (evaluator.h)
    uint32_t runs[2];    // if: the then and the else part (NO_RECORD: no else); for, while: the body
    HeaderPlace before;  // the cursor before its first word, the braces before it read
    HeaderPlace after;   // the cursor after that word
    HeaderPlace way_out; // break, continue: where the runs around it leave the cursor
};

extern RunRecord run_records[];
extern StepRecord step_records[];

// The records of a loop statement.
struct LoopRecord {
    uint32_t body;    // its body's run
    uint32_t depth;   // the deepest level of bodies any way through it reaches
    CodeCursor end;   // where the executor's step over its body ends the loop
};

// Reads the records of the loop statement whose keyword (KW_FOR or
// KW_WHILE) was read last; the cursor is left where it was. false when it
// has none. The records of the loop read before are dropped.
bool read_loop_records(uint64_t keyword, LoopRecord* out);
