// oracle_agreement CASE...: runs each script file through the runner's
// executor (parses kept, loops compiled, as vxs.exe runs) and through the
// reference executor, and prints every file on which they differ: outcome,
// exit value or any error-log line. Exit status 0 when all agree.
#include <cstdio>
#include <string>
#include <vector>

#include "codestream.h"
#include "executor.h"
#include "oracle.h"
#include "script.h"
#include "testhost.h"

namespace {

struct Run {
    ScriptOutcome outcome;
    int32_t exit_value;
    std::vector<std::string> log;
};

Run run_with(const std::vector<char>& script, const char* path, bool reference) {
    reset_front_end();
    reset_executor();
    testhost_reset();
    testhost_set_script_path(path);
    loop_round_limit = 0;
    std::vector<char> text(script);
    Run r{};
    r.outcome = reference ? oracle_run_script_text(text.data(), text.size(), &r.exit_value)
                          : run_script_text(text.data(), text.size(), &r.exit_value);
    if (r.outcome != SCRIPT_ENDED) r.exit_value = 0;
    r.log = testhost_log();
    return r;
}

void show(const char* who, const Run& r) {
    printf("  %s: %s, exit %d\n", who, r.outcome == SCRIPT_ENDED ? "ended" : "failed", r.exit_value);
    for (const std::string& line : r.log) printf("    %s", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    int agreed = 0, differed = 0, unread = 0;
    for (int i = 1; i < argc; i++) {
        std::vector<char> script;
        if (!read_script_file(argv[i], &script)) {
            printf("FAIL %s: cannot be read\n", argv[i]);
            unread++;
            continue;
        }
        Run product = run_with(script, argv[i], false);
        Run oracle = run_with(script, argv[i], true);
        if (product.outcome == oracle.outcome && product.exit_value == oracle.exit_value && product.log == oracle.log) {
            agreed++;
            continue;
        }
        differed++;
        printf("FAIL %s: the runner and the reference executor differ\n", argv[i]);
        show("runner   ", product);
        show("reference", oracle);
    }
    printf("%d cases agree, %d differ, %d unreadable\n", agreed, differed, unread);
    return differed || unread || agreed == 0 ? 1 : 0;
}
