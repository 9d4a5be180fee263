// What a run shares between the executor and the programs of compiled
// loops: whether the declarations are over, and the count of loop rounds
// against the test hosts' bound.
#pragma once

#include <cstdint>

#include "../base/log.h"  // stop_requested

extern bool declarations_done;  // set by the first statement that is no declaration

// Test hosts bound a run: after this many loop rounds stop_requested is set,
// as if the operator had chosen the stop command. 0: no bound (vxs.exe).
extern uint64_t loop_round_limit;

extern uint64_t loop_rounds;  // rounds run, against loop_round_limit

// Counts one loop round against loop_round_limit. Inline: every compiled
// round counts one.
inline void count_round() {
    if (loop_round_limit != 0 && ++loop_rounds >= loop_round_limit) stop_requested = 1;
}

// As at process start: declarations not over, no round counted.
void reset_run_state();
