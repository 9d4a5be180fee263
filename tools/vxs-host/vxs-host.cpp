// vxs-host SCRIPT: runs a script through the interpreter core natively, the
// way the runner's run sequence does, and prints "exit=N" followed by the
// error-log lines as they would be written (Shift-JIS, each ending in CRLF).
// A run that fails prints "exit=1005", the runner's status for fatal message 5.
// For tests, fuzzing and benchmarks; not a deliverable.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "exec/host.h"
#include "script.h"
#include "testhost.h"

constexpr int RESULT_SYNTAX = 1005;  // 1000 + fatal message 5
constexpr int STATUS_RUN_FAILED = 5;
constexpr int STATUS_USAGE = 2;

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: vxs-host SCRIPT\n");
        return STATUS_USAGE;
    }
    char full[PATH_MAX];
    const char* path = realpath(argv[1], full) ? full : argv[1];
    std::vector<char> text;
    if (!read_script_file(path, &text)) {
        fprintf(stderr, "vxs-host: cannot read %s\n", argv[1]);
        return STATUS_USAGE;
    }
    testhost_set_script_path(path);
    int32_t result = 0;
    bool ok = run_script_text(text.data(), text.size(), &result) == SCRIPT_ENDED;
    printf("exit=%ld\n", ok ? (long)result : (long)RESULT_SYNTAX);
    for (const std::string& line : testhost_log()) fwrite(line.data(), 1, line.size(), stdout);
    return ok ? 0 : STATUS_RUN_FAILED;
}
