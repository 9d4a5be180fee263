/*
 * Holds the run's shared state; a reset leaves loop_round_limit as set.
 */
#include "run_state.h"

#include "../base/log.h"  // stop_requested

bool declarations_done;
uint64_t loop_round_limit;
uint64_t loop_rounds;

void reset_run_state() {
    declarations_done = false;
    loop_rounds = 0;
}
