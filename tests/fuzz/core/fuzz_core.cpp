// libFuzzer target over the whole interpreter core: arbitrary bytes are a
// script that is stripped of comments, tokenized and run. Every input starts
// from empty stores; loops are bounded by a round count that requests a stop,
// so an endless loop ends the way the stop command ends it.
//
// Each input runs twice: with every expression parsed again on every visit
// and every loop read word by word (the reference), and with parses kept for
// later visits and loops compiled. Both runs must end alike, with the same
// exit value and the same log lines.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codestream.h"
#include "evaluator.h"
#include "executor.h"
#include "script.h"
#include "testhost.h"

constexpr uint64_t FUZZ_LOOP_ROUNDS = 2000;

struct RunResult {
    ScriptOutcome outcome;
    int32_t exit_value;
    std::vector<std::string> log;
};

static RunResult run_once(const uint8_t* data, size_t size, bool keep_parses) {
    reset_front_end();
    reset_executor();
    testhost_reset();
    loop_round_limit = FUZZ_LOOP_ROUNDS;
    keep_parsed_expressions = keep_parses;
    // An exact-size copy, so that a read past the text is caught.
    std::vector<char> text(data, data + size);
    RunResult r{};
    r.outcome = run_script_text(text.data(), text.size(), &r.exit_value);
    if (r.outcome != SCRIPT_ENDED) r.exit_value = 0;
    r.log = testhost_log();
    return r;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunResult reference = run_once(data, size, false);
    RunResult fast = run_once(data, size, true);
    keep_parsed_expressions = true;
    if (fast.outcome != reference.outcome || fast.exit_value != reference.exit_value || fast.log != reference.log) {
        fprintf(stderr, "kept parses changed the run: outcome %d/%d, exit %d/%d, %zu/%zu log lines\n",
                (int)reference.outcome, (int)fast.outcome, reference.exit_value, fast.exit_value, reference.log.size(),
                fast.log.size());
        for (const std::string& line : reference.log) fprintf(stderr, "reference: %s", line.c_str());
        for (const std::string& line : fast.log) fprintf(stderr, "fast:      %s", line.c_str());
        abort();
    }
    return 0;
}
