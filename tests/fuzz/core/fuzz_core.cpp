// libFuzzer target over the whole interpreter core: arbitrary bytes are a
// script that is stripped of comments, tokenized and run. Every input starts
// from empty stores; loops are bounded by a round count that requests a stop,
// so an endless loop ends the way the stop command ends it.
//
// Each input is run by the runner as vxs.exe runs it (parses kept, loops
// compiled) and held against two others, chosen by VX_FUZZ_CORE_MODE:
//   oracle  the reference executor (tests/oracle), which reads every
//           statement word by word and parses every expression on every visit;
//   caches  the runner itself with nothing kept (every expression parsed
//           again, every loop read word by word);
//   unset   both.
// All runs must end alike, with the same exit value and the same log lines.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codestream.h"
#include "evaluator.h"
#include "executor.h"
#include "oracle.h"
#include "script.h"
#include "testhost.h"

constexpr uint64_t FUZZ_LOOP_ROUNDS = 2000;

enum Way { RUNNER_KEEPING, RUNNER_PLAIN, REFERENCE };
const char* const WAY_NAMES[] = {"runner", "runner, nothing kept", "reference"};

struct RunResult {
    ScriptOutcome outcome;
    int32_t exit_value;
    std::vector<std::string> log;
};

static RunResult run_once(const uint8_t* data, size_t size, Way way) {
    reset_front_end();
    reset_executor();
    testhost_reset();
    loop_round_limit = FUZZ_LOOP_ROUNDS;
    keep_parsed_expressions = way == RUNNER_KEEPING;
    // An exact-size copy, so that a read past the text is caught.
    std::vector<char> text(data, data + size);
    RunResult r{};
    r.outcome = way == REFERENCE ? oracle_run_script_text(text.data(), text.size(), &r.exit_value)
                                 : run_script_text(text.data(), text.size(), &r.exit_value);
    if (r.outcome != SCRIPT_ENDED) r.exit_value = 0;
    r.log = testhost_log();
    keep_parsed_expressions = true;
    return r;
}

static void compare(const RunResult& runner, const uint8_t* data, size_t size, Way way) {
    RunResult other = run_once(data, size, way);
    if (other.outcome == runner.outcome && other.exit_value == runner.exit_value && other.log == runner.log) return;
    fprintf(stderr, "%s and %s differ: outcome %d/%d, exit %d/%d, %zu/%zu log lines\n", WAY_NAMES[RUNNER_KEEPING],
            WAY_NAMES[way], (int)runner.outcome, (int)other.outcome, runner.exit_value, other.exit_value,
            runner.log.size(), other.log.size());
    for (const std::string& line : runner.log) fprintf(stderr, "runner: %s", line.c_str());
    for (const std::string& line : other.log) fprintf(stderr, "other:  %s", line.c_str());
    abort();
}

static bool against(const char* mode) {
    static const char* chosen = getenv("VX_FUZZ_CORE_MODE");
    return chosen == nullptr || *chosen == '\0' || strcmp(chosen, mode) == 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunResult runner = run_once(data, size, RUNNER_KEEPING);
    if (against("oracle")) compare(runner, data, size, REFERENCE);
    if (against("caches")) compare(runner, data, size, RUNNER_PLAIN);
    return 0;
}
