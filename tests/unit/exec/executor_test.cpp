// Runs that end by a stop request, and the stack left balanced by statements.
#include <cstring>

#include "evaluator.h"
#include "exec/host.h"
#include "exec_fixture.h"
#include "loop_programs.h"

namespace {

uint32_t stored(const char* name) {
    uint32_t v;
    memcpy(&v, symbol_table[find_symbol(name)].storage, 4);
    return v;
}

TEST_F(Exec, StopEndsAnEndlessLoopWithExitValueZero) {
    for (const char* script : {"long i; while (TRUE) i++;", "long i; for (;;) i++;", "long i; for (;; i++) ;"}) {
        SetUp();
        loop_round_limit = 1000;
        StackValue v{9, 9};
        ASSERT_TRUE(run(script, &v)) << script;
        EXPECT_EQ(stack_top, 0u) << "a stopped run leaves no exit value";
        EXPECT_EQ(v.value, 0u);
        EXPECT_GE(stored("i"), 999u) << script;
        EXPECT_TRUE(log().empty());
    }
}

TEST_F(Exec, StopRequestedBeforeTheRunRunsNoStatement) {
    stop_requested = 1;
    StackValue v;
    ASSERT_TRUE(run("long x; x = 1; x = 2; exit 5;", &v));
    EXPECT_EQ(symbol_table[find_symbol("x")].storage, nullptr);  // not even declared
    EXPECT_EQ(v.value, 0u);
}

// A stop that ends a loop ends the script there: the statement after the
// loop never begins, whichever round the stop comes in (the round bound
// raises it at the end of a round of either loop), and the exit value is 0
// (what a run stopped from outside leaves: nothing, read as 0).
// With kept parses off both loops are run by the executor, with them from
// their loop programs.
TEST_F(Exec, NoStatementBeginsAfterALoopEndsOnAStop) {
    const char* loops[] = {
        "while (TRUE) { i++; if (i % 2 == 0) continue; for (j = 0; j < 3; j++) { if (j == 5) { break; } } }\n",
        "while (TRUE) { i++; if (i > 0) { for (j = 0; j < 3; j++) { i = i + j; } } }\n",
    };
    for (const char* loop : loops) {
        const std::string script = std::string("long i, j, after;\n") + loop + "if (TRUE) { after = 1; }\nexit 7;";
        for (bool keep : {false, true}) {
            for (uint64_t rounds = 1; rounds <= 12; rounds++) {
                SetUp();
                keep_parsed_expressions = keep;
                loop_round_limit = rounds;
                StackValue v{};
                ASSERT_TRUE(run(script, &v)) << rounds;
                EXPECT_EQ(stored("after"), 0u) << loop << "kept " << keep << ", stopped after round " << rounds;
                EXPECT_EQ(v.value, 0u) << rounds;
            }
        }
    }
    keep_parsed_expressions = true;
}

// Which loops run from a loop program: every loop whose words read plainly,
// also with break, continue, exit, else parts, nested blocks and loops; a
// loop that the executor must read as it goes has none. Either way the run
// ends as the executor's own run of it (kept parses off) does.
TEST_F(Exec, PlainLoopsRunFromALoopProgram) {
    struct Case {
        const char* loop;
        bool program;
    } cases[] = {
        {"while (TRUE) { i++; if (i > 5) break; }", true},
        {"for (i = 0; i < 9; i++) { if (i % 2) continue; j++; }", true},
        {"while (i < 9) { i++; if (i == 4) exit i + j; }", true},
        {"for (i = 0; i < 3; i++) { for (j = 0; j < 3; j++) { if (j == 1) { break; } else k++; } }", true},
        {"while (i < 3) { s[i] = ltos(i); i++; if (s[i - 1] == \"1\") { k++; continue; } k = k + 2; }", true},
        {"while (i < 3) { i++; long z; }", true},  // a step that fails there
        {"while (i < 3) { i++; if (i == 2) break j++; }", false},  // break's way out begins a statement
        {"while (i < 3) { i++ }", false},                          // no `;` ends the expression
        {"while (i < 3) { i = (i + 1; }", false},                  // an expression that does not parse
    };
    for (const Case& c : cases) {
        const std::string script = std::string("long i, j, k; string s[3];\n") + c.loop + "\nexit i * 100 + k;";
        StackValue expected{}, got{};
        SetUp();
        loop_round_limit = 100000;  // a case that never ends fails instead of hanging
        keep_parsed_expressions = false;
        bool expected_ok = run(script, &expected);
        std::vector<std::string> expected_log = log();
        SetUp();
        loop_round_limit = 100000;
        keep_parsed_expressions = true;
        EXPECT_EQ(run(script, &got), expected_ok) << c.loop;
        EXPECT_EQ(got.value, expected.value) << c.loop;
        EXPECT_EQ(log(), expected_log) << c.loop;
        uint64_t keyword = 0;
        while (keyword < code_count && code_stream[keyword].code != KW_WHILE && code_stream[keyword].code != KW_FOR)
            keyword++;
        EXPECT_EQ(has_loop_program(keyword), c.program) << c.loop;
    }
}

TEST_F(Exec, TopLevelRunLeavesExactlyTheExitValue) {
    ASSERT_TRUE(tokenize("long i; string s; for (i = 0; i < 3000; i++) s = ltos(i) + ultos(i, 1); exit i;"));
    ASSERT_EQ(run_block(), 1);
    ASSERT_EQ(stack_top, 2u);
    EXPECT_EQ(value_stack[0], 3000u);
    EXPECT_EQ(run_depth, 0u);
}

TEST_F(Exec, ExitWithoutValueLeavesZeroAsUlong) {
    ASSERT_TRUE(tokenize("long x; x = 4; exit; x = 5;"));
    ASSERT_EQ(run_block(), 1);
    ASSERT_EQ(stack_top, 2u);
    EXPECT_EQ(value_stack[0], 0u);
    EXPECT_EQ(value_stack[1], TYPE_ULONG);
    EXPECT_EQ(stored("x"), 4u);
    EXPECT_EQ(stop_requested, 1u);
}

std::string repeated(const std::string& part, int times) {
    std::string s;
    for (int i = 0; i < times; i++) s += part;
    return s;
}

// Statement bodies nest 256 deep, whether they are run or stepped over, and
// the 257th is refused with its own message, before any of it runs.
TEST_F(Exec, StatementBodiesNestUpTo256Deep) {
    const char TOO_DEEP[] = "文の入れ子が深すぎます。";
    struct Case {
        const char* outer;  // the statement around the nest, itself one level
        int ifs;            // nested ifs around `x = 7;`
        bool ok;
        uint32_t exit;
    } cases[] = {
        {"", 256, true, 7},
        {"", 257, false, 0},
        {"if (0) ", 255, true, 0},  // stepped over
        {"if (0) ", 256, false, 0},
        {"if (0) ; else ", 255, true, 7},  // the else part run
        {"if (0) ; else ", 256, false, 0},
        {"if (1) ; else ", 255, true, 0},  // the else part stepped over
        {"if (1) ; else ", 256, false, 0},
        {"while (x == 0) ", 255, true, 7},  // run, then stepped over when the loop ends
        {"while (x == 0) ", 256, false, 0},
        {"if (1) while (x == 0) ", 254, true, 7},  // a loop entered one level down
        {"if (1) while (x == 0) ", 255, false, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        std::string script = "long x;\n" + std::string(c.outer) + repeated("if (1) ", c.ifs) + "\nx = 7;\nexit x;";
        StackValue v{};
        EXPECT_EQ(run(script, &v), c.ok) << c.outer << c.ifs;
        if (c.ok) {
            EXPECT_TRUE(log().empty()) << c.outer << c.ifs;
            EXPECT_EQ(v.value, c.exit) << c.outer << c.ifs;
        } else {
            EXPECT_EQ(log(), std::vector<std::string>{log_line(2, TOO_DEEP)}) << c.outer << c.ifs;
            EXPECT_EQ(stored("x"), 0u) << "nothing of the nest ran";
        }
    }
}

}  // namespace
