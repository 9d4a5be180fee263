// One script text from start to end: comment removal, tokenizing, the
// top-level run and the exit value. vxs.exe's run sequence, the native host
// and the fuzzer all run scripts through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum ScriptOutcome {
    SCRIPT_ENDED,   // the run ended; *exit_value holds the script's exit value
    SCRIPT_FAILED,  // an error was logged (comments, tokens or the run)
};

// The text is changed in place and must live until the call returns.
ScriptOutcome run_script_text(char* text, size_t length, int32_t* exit_value);

// The whole file at path appended to *text, for the hosts that run or check
// scripts from files (vxs.exe reads its own script with the system's calls);
// false when it cannot be opened or read.
bool read_script_file(const char* path, std::vector<char>* text);
