// Expressions visited again (loop rounds, stepped-over conditions) reuse the
// parse kept from the first visit, and statements stepped over again the
// place where the first step over ended; these scripts must run exactly as
// they do when every visit reads the words afresh.
#include <cstring>

#include "evaluator.h"
#include "exec/host.h"
#include "exec_fixture.h"

namespace {

class KeptParse : public Exec {
  protected:
    void TearDown() override {
        keep_parsed_expressions = true;
        Exec::TearDown();
    }
};

struct Case {
    const char* script;
    bool ok;
    uint32_t exit;
    std::vector<std::string> log;
};

TEST_F(KeptParse, ScriptsRunAlikeWithAndWithoutKeptParses) {
    const Case cases[] = {
        // A failure on a later round carries the line of the word that ended
        // the expression, as after a fresh parse.
        {"long i, x;\nfor (i = 0; i < 5; i++)\n  x = 10 /\n      (3 - i);\nexit x;",
         false,
         0,
         {log_line(4, "０による除算を行おうとしました。")}},
        // Texts made in every round: built-in results and concatenations.
        {"long i; string s;\nfor (i = 0; i < 12; i++) s = ultos(i) + \"-\" + ltos(0 - i);\n"
         "if (s == \"11--11\") exit 1; exit 2;",
         true,
         1,
         {}},
        // Conditions of ifs stepped over inside a branch not taken.
        {"long i, x;\nfor (i = 0; i < 4; i++) {\n"
         "  if (i % 2 == 0) { if (i == 2) x = x + 100; else x = x + 10; }\n"
         "  else x = x + 1;\n}\nexit x;",
         true,
         112,
         {}},
        // Statements stepped over again: one that ends in a block, one whose
        // inner if has no else and so gives back the next statement's word.
        {"long i, x;\nfor (i = 0; i < 6; i++)\n  if (i > 2) { if (i == 4) x = x + 10; x = x + 1; }\nexit x;",
         true,
         13,
         {}},
        {"long i, x, y;\nwhile (i < 5) { i++; if (i % 2) if (i) y = y + 100; x = x + i; }\nexit x * 1000 + y;",
         true,
         15300,
         {}},
        // The element is chosen after the right-hand side ran.
        {"long i, a[10];\nwhile (i < 8) a[i] = i++;\nexit a[8] * 100 + a[2];", true, 701, {}},
        // A condition with a built-in call, twice a round after the first.
        {"long n; string s;\nfor (; ultos(n) != \"5\"; n++) s = s + \"x\";\nexit n;", true, 5, {}},
        // Elements changed by ++ and read back, at computed indexes.
        {"long i, a[4];\nfor (i = 0; i < 3; i++) { ++a[i + 1]; a[i] = a[i + 1] * 2 + i; }\n"
         "exit a[0] * 100 + a[1] * 10 + a[2] + a[3] * 1000;",
         true,
         1234,
         {}},
        // A for condition runs before the increment too, its value unused.
        {"long i, n;\nfor (i = 0; n++ < 10; i++) ;\nexit n * 100 + i;", true, 1105, {}},
        // Both operands of && and || run, whatever the first one gives.
        {"long i, n, m;\nfor (i = 0; i < 6; i++) {\n  if (i % 2 == 0 && n++ >= 0) m++;\n"
         "  if (i > 2 || m++ < 0) n = n + 10;\n}\nexit n * 100 + m;",
         true,
         3609,
         {}},
        // Signed comparisons and the unary operators.
        {"long i, n;\nfor (i = 0 - 3; i < 3; i++) if (!(i >= 0) && ~i != 0) n = n - i;\nexit n;", true, 6, {}},
        // A text that outgrows the limit on its 26th round.
        {"string s;\nwhile (TRUE)\n  s = s + \"0123456789\";",
         false,
         0,
         {log_line(3, "文字列の最大長を超えています。")}},
        // The index fails once it reaches the end of the array.
        {"long i, a[3];\nwhile (TRUE)\n  a[i++] = 1;", false, 0, {log_line(3, "配列範囲を超えました。")}},
        // Operands read straight from storage: the left one is read before
        // the right-hand side changes it, a divisor of two variables fails
        // when it reaches 0.
        {"long i, x, n;\nfor (i = 0; i < 3; i++) n = n + x * 10 + (x = i + 1);\nexit n;", true, 36, {}},
        {"long i, x;\nfor (i = 3; i >= 0; i--)\n  x = x + 12 / i;\nexit x;",
         false,
         0,
         {log_line(3, "０による除算を行おうとしました。")}},
        // Long against ulong compares as the first operand's type; ! keeps a
        // long a long, ~ gives a ulong wider than its storage.
        {"long i, n; ulong u;\nu = 1;\nfor (i = 0 - 2; i < 2; i++) { if (u > i) n = n + 1; if (i < u) n = n + 10; }\n"
         "n = n * 10 + !i; u = ~u; if (~i != 4294967293) n = n + u;\nexit n;",
         true,
         308,
         {}},
        // Booleans in arrays and variables, and the type faults that their
        // types known in advance still report when reached.
        {"long i, n; boolean b[2], c;\nfor (i = 0; i < 4; i++) { b[1] = i > 1; c = b[1] || i == 0; if (c && b[1] == c) "
         "n++; }\n"
         "exit n;",
         true,
         2,
         {}},
        {"long i; boolean b;\nwhile (i < 3) {\n  i++;\n  if (i == 2) b = i;\n}",
         false,
         0,
         {log_line(4, "型が異なるため演算できません。")}},
        {"long i; boolean b;\nwhile (i < 3)\n  if (b && i++) b = TRUE;",
         false,
         0,
         {log_line(3, "型が異なるため演算できません。")}},
    };
    for (bool keep : {false, true}) {
        for (const Case& c : cases) {
            SetUp();
            keep_parsed_expressions = keep;
            StackValue v{};
            EXPECT_EQ(run(c.script, &v), c.ok) << keep << ": " << c.script;
            if (c.ok) EXPECT_EQ(v.value, c.exit) << keep << ": " << c.script;
            EXPECT_EQ(log(), c.log) << keep << ": " << c.script;
        }
    }
}

// Loops stopped by the round bound, inside nested statements: what still
// runs after the stop, up to the executor's next check, and where the
// executor goes on reading, are the same.
TEST_F(KeptParse, ABoundedLoopStopsAtTheSamePlace) {
    struct Bounded {
        const char* script;
        uint64_t rounds;
        bool ok;
        uint32_t n;
    };
    const Bounded cases[] = {
        // No statement after the inner loop runs once the stop is requested.
        {"long j, n;\nwhile (1) {\n  for (j = 0; j < 3; j++) n = n + 1;\n  n = n + 100;\n"
         "  if (n > 0) n = n + 1000;\n}\nexit n;",
         2, true, 2},
        // The stop comes inside a then part with an else part after it.
        {"long n;\nwhile (1) {\n  if (1) { for (;;) n++; n = n + 10; } else n = n + 500;\n  n = n + 1000;\n}", 3, true,
         3},
        // The stop comes inside an else part.
        {"long n;\nwhile (1) {\n  if (n < 0) n = n - 1; else { for (;;) n++; n = n + 10; }\n  n = n + 1000;\n}", 3,
         true, 3},
        // A failure inside a loop inside an else part inside a loop, unbounded.
        {"long i, j, n;\nfor (i = 0; i < 3; i++) {\n  if (i == 0) n++; else {\n"
         "    for (j = 3; j >= i; j--) n = n + 6 / (j - 1);\n  }\n}\nexit n;",
         0, false, 10},
        // The bound is reached by the round that failed.
        {"long i, n;\nfor (i = 0; i < 10; i++) {\n  n = n + 1;\n  if (i == 1) n = n / 0;\n}", 2, true, 2},
        {"long i, n;\nfor (i = 0; i < 10; i++) {\n  n = n + 1;\n  if (i == 1) n = n / 0;\n}", 3, false, 2},
    };
    for (const Bounded& c : cases) {
        std::vector<std::string> logs[2];
        for (bool keep : {false, true}) {
            SetUp();
            keep_parsed_expressions = keep;
            loop_round_limit = c.rounds;
            StackValue v{};
            EXPECT_EQ(run(c.script, &v), c.ok) << keep << ": " << c.script;
            uint32_t n;
            memcpy(&n, symbol_table[find_symbol("n")].storage, 4);
            EXPECT_EQ(n, c.n) << keep << ": " << c.script;
            logs[keep] = log();
        }
        EXPECT_EQ(logs[0], logs[1]) << c.script;
    }
}

// A parse kept for one code stream is not taken for the next one, even where
// the same word starts an expression at the same place.
TEST_F(KeptParse, ANewCodeStreamDropsTheKeptParses) {
    StackValue v{};
    ASSERT_TRUE(run("exit 1 + 2;", &v));
    EXPECT_EQ(v.value, 3u);
    stop_requested = 0;
    ASSERT_TRUE(run("exit 1 * 7;", &v));
    EXPECT_EQ(v.value, 7u);
}

}  // namespace
