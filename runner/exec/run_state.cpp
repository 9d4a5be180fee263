#include "run_state.h"

#include "../base/log.h"  // stop_requested

bool declarations_done;
uint64_t loop_round_limit;
static uint64_t loop_rounds;  // rounds run, against loop_round_limit

void count_round() {
    if (loop_round_limit != 0 && ++loop_rounds >= loop_round_limit) stop_requested = 1;
}

void reset_run_state() {
    declarations_done = false;
    loop_rounds = 0;
}
