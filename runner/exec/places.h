// What is kept for the places of the code stream, in one store: for each
// position, the parse of the expression whose first word ends just before
// it (the evaluator's), the step-over of the statement that starts there,
// and the header and the compiled loop of the statement whose keyword ends
// just before it. Each part is made the first time it is needed there and
// holds for the code stream it was made from.
#pragma once

#include <cstdint>

#include "../frontend/codestream.h"
#include "../frontend/messages.h"

struct KeptParse {
    uint64_t first;       // the expression's first word; 0: nothing kept here
    uint64_t end_code;    // current_code after the parse
    int64_t end_line;     // current_line after the parse
    uint32_t end_pos;     // code_pos after the parse
    uint32_t step_base;   // the program in the evaluator's pool of steps
    uint32_t step_count;  // without the STEP_RESULT that ends it
    bool gives_back;      // the word that ended the parse is given back
    bool pure;            // its program can neither fail nor change anything
    bool silent;          // its program can neither fail nor log anything
};

constexpr uint32_t FAULTS_RECORDED = 2;  // a parse gives at most two, the rest one

// What stepping over from one place found.
struct StepOver {
    CodeCursor end;       // the cursor after it: where it ended, or where it met its fault
    uint16_t depth;       // levels of bodies it went through, its own included; 0: not read yet
    uint8_t fault_count;  // faults met, logged in order at the end's line when it is used
    bool ok;              // it ended without a fault
    MessageId faults[FAULTS_RECORDED];
};

struct Place {
    KeptParse parse;
    StepOver step_over;
    uint32_t header;  // header + 1; 0: not read yet
    uint32_t loop;    // compiled loop + 1; 0: not tried yet
};

// 32,769 x 96 bytes: 3.1 MB.
extern Place places[CODE_STREAM_SIZE + 1];

// The store, for the code stream as it is now: when the stream changed
// since the records were made, they are all dropped first. The number
// returned changes each time they are dropped, so that the pools behind
// them (program steps, headers, compiled loops) are emptied with them.
uint64_t places_epoch();

// Drops every record now (the executor's reset does this).
void forget_places();
