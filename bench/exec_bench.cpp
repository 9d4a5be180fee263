// Benchmarks of the interpreter core (not a test):
//   exec_bench tokenize PASSES       comment removal and tokenizing of a script
//                                    near the code-word limit, PASSES times
//   exec_bench tokenize-vars N PASSES
//                                    tokenizing of a script near the code-word
//                                    limit that uses N distinct variables
//   exec_bench loop NAME ROUNDS      script loop NAME (see loop_scripts) of
//                                    ROUNDS rounds
// Each prints what it measured; bench/run adds instruction counts.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "builtins.h"
#include "codestream.h"
#include "executor.h"
#include "host.h"
#include "testhost.h"
#include "tokenizer.h"
#include "valuestack.h"
#include "vocabulary.h"

using Clock = std::chrono::steady_clock;

static double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Declarations and then statements of 11 code words each, with a comment on
// every line, up to just below the limit of code words.
static std::string large_script() {
    std::string s = "long x, y, a[16];\n";  // 11 words
    size_t words = 11;
    while (words + 11 <= CODE_WORDS_MAX) {
        s += "x = a[y] + 1 * 2; // arithmetic\n";
        words += 11;
    }
    return s;
}

// The n-th of the shortest variable names that are no word of the language.
static std::vector<std::string> variable_names(size_t count) {
    static const char first[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
    static const char rest[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789";
    std::vector<std::string> names;
    for (size_t i = 0; names.size() < count; i++) {
        std::string name(1, first[i % 53]);
        for (size_t k = i / 53; k > 0; k = (k - 1) / 63) name += rest[(k - 1) % 63];
        if (vocabulary_code(name.c_str()) == 0) names.push_back(name);
    }
    return names;
}

// `vars` variables declared in one declaration, then `x = y;` statements over
// them up to just below the code-word limit: no literals, so every record of
// the symbol table can be a variable.
static std::string many_variables_script(size_t vars) {
    std::vector<std::string> names = variable_names(vars);
    std::string s = "long";
    size_t words = 1;
    for (size_t i = 0; i < names.size(); i++) {
        s += (i ? ", " : " ") + names[i];
        words += 2;
    }
    s += ";\n";
    for (size_t i = 0; words + 4 <= CODE_WORDS_MAX; i++) {
        s += names[(i * 7) % vars] + " = " + names[(i * 13 + 5) % vars] + ";\n";
        words += 4;
    }
    return s;
}

// The loops of the suite, each with its twin in bench/NAME.lua. A round is
// one turn of the loop that ROUNDS counts; "@" in the text stands for ROUNDS
// divided by per_pass (the rounds of one pass of an inner loop).
struct LoopScript {
    const char* name;
    const char* what;
    long per_pass;
    const char* text;
};

static const LoopScript loop_scripts[] = {
    {"arith", "arithmetic, array store, concatenation", 1,
     "long i, a[100];\n"
     "string s, t;\n"
     "t = \"abc\";\n"
     "for (i = 0; i < @; i++) {\n"
     "  a[i % 100] = i * 3 + 7;\n"
     "  s = t + \"x\";\n"
     "}\n"
     "exit a[99];\n"},
    {"branch", "nested if/else, comparisons, logic operators", 1,
     "long i, c, d, e;\n"
     "for (i = 0; i < @; i++) {\n"
     "  if (i % 3 == 0 && i > 5) {\n"
     "    c = c + 1;\n"
     "  } else if (i % 3 == 1 || i < 2) {\n"
     "    if (!(i & 4)) d = d + 1; else d = d + 2;\n"
     "  } else {\n"
     "    e = e + 1;\n"
     "  }\n"
     "}\n"
     "exit c + d + e;\n"},
    {"call", "while loop with a built-in call (ultos)", 1,
     "long i;\n"
     "string s;\n"
     "i = 0;\n"
     "while (i < @) {\n"
     "  s = ultos(i);\n"
     "  i++;\n"
     "}\n"
     "exit i;\n"},
    // A round is one element visit.
    {"array", "1,000-element array, ++ and compound arithmetic", 1000,
     "long i, j, n, a[1000];\n"
     "for (n = 0; n < @; n++) {\n"
     "  for (j = 0; j < 1000; j++) {\n"
     "    ++a[j];\n"
     "    a[j] = a[j] * 3 + j - (a[j] >> 2);\n"
     "  }\n"
     "}\n"
     "exit a[999];\n"},
    // A quarter of the rounds is cut short by continue; the last leaves by break.
    {"break", "while (TRUE) left with break, continue", 1,
     "long i, n;\n"
     "i = 0;\n"
     "while (TRUE) {\n"
     "  i++;\n"
     "  if (i > @) break;\n"
     "  if (i % 4 == 0) continue;\n"
     "  n = n + 1;\n"
     "}\n"
     "exit n;\n"},
    {"strings", "array of strings compared with ==", 1,
     "long i, n;\n"
     "string w[4];\n"
     "w[0] = \"alpha\"; w[1] = \"beta\"; w[2] = \"gamma\"; w[3] = \"delta\";\n"
     "for (i = 0; i < @; i++) {\n"
     "  if (w[i % 4] == \"gamma\") n++;\n"
     "}\n"
     "exit n;\n"},
    {"nested", "nested for loops", 10,
     "long i, j, s;\n"
     "for (i = 0; i < @; i++) {\n"
     "  for (j = 0; j < 10; j++) {\n"
     "    s = s + j;\n"
     "  }\n"
     "}\n"
     "exit s;\n"},
    {"textcall", "while loop with a built-in call with a string argument (exist)", 1,
     "long i;\n"
     "boolean b;\n"
     "string t;\n"
     "t = \"setup.cab\";\n"
     "i = 0;\n"
     "while (i < @) {\n"
     "  b = exist(t);\n"
     "  i++;\n"
     "}\n"
     "exit i;\n"},
};

static std::string loop_text(const LoopScript& loop, long rounds) {
    std::string s = loop.text;
    s.replace(s.find('@'), 1, std::to_string(rounds / loop.per_pass));
    return s;
}

// The built-ins of the benchmark: the native ones, and for exist (which has
// no native form) a stand-in that takes its string argument as exist does
// and answers whether it is not empty, so that "textcall" measures the call
// with a string argument rather than the file system. This table takes the
// place of the core's own (builtin_table.cpp is then not linked).
static int bench_needs_windows(uint64_t) {
    fprintf(stderr, "exec_bench: only ltos, ultos and exist are built in here\n");
    return 0;
}

static int bench_exist(uint64_t count) {
    StackValue args[1] = {{0, 0}};
    if (!pop_args(args, count, 1, 1) || args[0].type != TYPE_STRING) return 0;
    const char* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(args[0].value));
    return push_result(text[0] != '\0' ? 1 : 0, TYPE_BOOLEAN);
}

// By built-in number (the vocabulary's order), checked by table_in_order.
enum { EXIST_NUMBER = 19, LTOS_NUMBER = 21, ULTOS_NUMBER = 22 };
#define W bench_needs_windows
const BuiltinHandler host_builtins[BUILTIN_COUNT] = {
    W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,  // getwid .. playcd
    bench_exist,                                             // 19
    W,                                                       // beep
    builtin_ltos,                                            // 21
    builtin_ultos,                                           // 22
    W, W,                                                    // getchildwid chkstring
};
#undef W

static bool table_in_order() {
    return vocabulary_code("exist") == CODE_BUILTIN + EXIST_NUMBER &&
           vocabulary_code("ltos") == CODE_BUILTIN + LTOS_NUMBER &&
           vocabulary_code("ultos") == CODE_BUILTIN + ULTOS_NUMBER;
}

static bool prepare(const std::string& script, std::vector<char>* text) {
    reset_front_end();
    reset_executor();
    testhost_reset();
    text->assign(script.begin(), script.end());
    set_script_text(text->data(), text->size());
    current_line = 1;
    return strip_comments() && tokenize_script();
}

static int bench_tokenize(const std::string& script, long passes) {
    std::vector<char> text;
    Clock::time_point start = Clock::now();
    for (long i = 0; i < passes; i++) {
        if (!prepare(script, &text)) {
            fprintf(stderr, "the script does not tokenize\n");
            return 1;
        }
    }
    double t = seconds_since(start);
    printf("tokenize: %lu code words, %lu symbols, %zu bytes, %ld passes, %.3f ms a pass\n", (unsigned long)code_count,
           (unsigned long)symbol_count, script.size(), passes, t * 1000 / passes);
    return 0;
}

static int bench_loop(const char* name, long rounds) {
    const LoopScript* loop = nullptr;
    for (const LoopScript& l : loop_scripts)
        if (strcmp(l.name, name) == 0) loop = &l;
    if (!loop) {
        fprintf(stderr, "no loop named %s\n", name);
        return 2;
    }
    std::vector<char> text;
    if (!prepare(loop_text(*loop, rounds), &text)) {
        fprintf(stderr, "the script does not tokenize\n");
        return 1;
    }
    Clock::time_point start = Clock::now();
    StackValue exit_value;
    if (!run_block() || !pop_value(&exit_value)) {
        fprintf(stderr, "the run failed\n");
        return 1;
    }
    double t = seconds_since(start);
    printf("loop %s (%s): %ld rounds, %.3f s, %.1f ns a round, exit=%lu\n", loop->name, loop->what, rounds, t,
           t * 1e9 / rounds, (unsigned long)exit_value.value);
    return 0;
}

int main(int argc, char** argv) {
    if (!table_in_order()) {
        fprintf(stderr, "exec_bench: the built-in numbers changed; update host_builtins here\n");
        return 1;
    }
    if (argc == 3 && strcmp(argv[1], "tokenize") == 0)
        return bench_tokenize(large_script(), strtol(argv[2], nullptr, 10));
    if (argc == 4 && strcmp(argv[1], "tokenize-vars") == 0)
        return bench_tokenize(many_variables_script(strtoul(argv[2], nullptr, 10)), strtol(argv[3], nullptr, 10));
    if (argc == 4 && strcmp(argv[1], "loop") == 0) return bench_loop(argv[2], strtol(argv[3], nullptr, 10));
    fprintf(stderr, "usage: exec_bench tokenize PASSES | tokenize-vars N PASSES | loop NAME ROUNDS\n");
    return 2;
}
