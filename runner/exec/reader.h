// The statement reader: steps over the statement at the cursor as the
// executor does with a branch or body it does not run, and records what
// each step-over found (where it ends, how deep its bodies nest, the faults
// it met) by the place it starts, so that a later step-over from there moves
// the cursor at once. Stepping over only reads: a condition inside is
// parsed, never evaluated, and a fault is logged only when a step-over
// reaches it, with the text and line the word-by-word reading gives.
#pragma once

#include <cstdint>

#include "../frontend/codestream.h"  // CodeCursor
#include "../frontend/messages.h"

// Statement bodies being run or stepped over inside one another: past this
// depth a body is refused, so that no script can exhaust the interpreter
// thread's stack (expressions have their own cap).
constexpr uint32_t STATEMENT_NESTING_MAX = 256;

extern uint32_t body_depth;  // statement bodies run or stepped over, one inside another

// Takes one more level of bodies for a nested run or a step-over; false,
// logged, past the cap.
bool enter_body();

// Steps over the statement at the cursor: 1, or 0 after the fault was
// logged (the cursor then stands where it was met).
int skip_statement();
// Steps over the statement at the cursor without logging anything: true,
// with the levels of bodies it went through, when it meets no fault; the
// cursor is left where it ended (or met its fault).
bool step_over_cleanly(uint32_t* depth);
// The rest of an if after its keyword, stepped over.
int skip_if();

// The word after an if's then part: true, read, when it is `else`;
// otherwise it is given back, also at the end of the program, where the
// word given back is the last one read again.
bool else_follows();

// A `}` that brings a run's braces back to 0 ends it as a `;` would: a word
// given back after it is read again as `;`.
inline void end_run_at_brace() {
    current_code = OP_SEMICOLON;
}

// Drops every step-over record (the executor's reset does this).
void forget_step_overs();

// A declaration after its type keyword, read ahead to its end or to its
// first fault without running anything: the names in the order written,
// each with its array size still to be evaluated. The executor declares them
// in order and logs the fault once it has declared those before it.
struct DeclaredName {
    uint64_t symbol;       // record index
    bool array;            // declared with a size
    bool size_parses;      // array: its size parses (what follows it is read)
    bool takes_storage;    // no fault stands between its size and its storage
    uint64_t size_first;   // array: the first word of the size
    CodeCursor size_at;    // array: the cursor just after that word
};
struct Declaration {
    uint32_t count;        // names, in declared_names
    MessageId fault;       // MSG_COUNT: none after the names
    CodeCursor end;        // the cursor at the end, or where the fault was met
};
extern DeclaredName declared_names[SYMBOL_TABLE_SIZE];

// Reads the declaration at the cursor, which is left where it was.
void read_declaration(Declaration* out);
