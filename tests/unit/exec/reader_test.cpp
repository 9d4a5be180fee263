// The statement reader's step-overs: a step-over made once and used again
// must leave the cursor, the depth and the log exactly as stepping over word
// by word does, wherever and however deep it is used.
#include "evaluator.h"
#include "exec_fixture.h"
#include "reader.h"
#include "places.h"

namespace {

class Reader : public Exec {
  protected:
    void TearDown() override {
        keep_parsed_expressions = true;
        body_depth = 0;
        Exec::TearDown();
    }

    // The script after a first line that declares its names; the step-overs
    // start at the statement after that line.
    bool load_statements(const std::string& text) {
        reset_front_end();
        reset_executor();
        if (!tokenize("long a, b, c, d;\n" + text)) return false;
        declarations_done = true;
        start_ = 0;
        while (start_ < code_count && code_stream[start_].code != OP_SEMICOLON) start_++;
        start_++;
        return true;
    }
    uint64_t start_ = 0;

    struct Visit {
        int ok;
        CodeCursor end;
        std::vector<std::string> log;
    };

    // Steps over the statement at `pos` from body depth `depth`, with the
    // current line elsewhere, as a later visit would find it.
    Visit step_over_at(uint64_t pos, uint32_t depth) {
        testhost_clear_log();
        code_pos = pos;
        pushed_back = false;
        current_line = 99;
        body_depth = depth;
        Visit v;
        v.ok = skip_statement();
        v.end = cursor_now();
        v.log = testhost_log();
        body_depth = 0;
        return v;
    }
};

struct StepCase {
    const char* script;
    uint32_t depth;  // the body depth the step-over is made at
};

TEST_F(Reader, KeptStepOversLeaveCursorAndLogAsReadingWordByWord) {
    const StepCase cases[] = {
        {"if (a) { b; } else c;\nd;", 0},
        {"if (a) if (b) c;\nd;", 0},
        {"{ for (;;) { a; } }\nb;", 0},
        // Faults, kept with the record and logged on every visit at their line.
        {"{\n a;\n if b c;\n}", 0},
        {"{\n if (a) b;\n }\n }", 0},
        {"if (a\n) b;", 0},
        {"if (a + ) b;", 0},
        // Made deep, used shallow, and made where its bodies meet the cap.
        {"if (a) if (b) { if (c) d; }", 250},
        {"if (a) if (b) { if (c) d; }", 254},
        {"if (a) { if (b) { c; } }", 255},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_TRUE(load_statements(c.script));
        keep_parsed_expressions = false;
        Visit fresh = step_over_at(start_, c.depth);
        Visit fresh_shallow = step_over_at(start_, 0);
        keep_parsed_expressions = true;
        forget_places();
        for (int visit = 0; visit < 2; visit++) {
            Visit kept = step_over_at(start_, c.depth);
            EXPECT_EQ(kept.ok, fresh.ok);
            EXPECT_EQ(kept.end.pos, fresh.end.pos);
            EXPECT_EQ(kept.end.code, fresh.end.code);
            EXPECT_EQ(kept.end.line, fresh.end.line);
            EXPECT_EQ(kept.end.pushed_back, fresh.end.pushed_back);
            EXPECT_EQ(kept.log, fresh.log);
            Visit shallow = step_over_at(start_, 0);
            EXPECT_EQ(shallow.ok, fresh_shallow.ok);
            EXPECT_EQ(shallow.end.pos, fresh_shallow.end.pos);
            EXPECT_EQ(shallow.log, fresh_shallow.log);
        }
    }
}

TEST_F(Reader, AFaultIsLoggedOnlyWhenTheStepOverReachesIt) {
    ASSERT_TRUE(load_statements("if (a) {\n b;\n}\nelse if c d;"));
    // The then part alone is well formed: reading it logs nothing.
    Visit then_part = step_over_at(start_ + 4, 0);
    EXPECT_EQ(then_part.ok, 1);
    EXPECT_TRUE(then_part.log.empty());
    Visit whole = step_over_at(start_, 0);
    EXPECT_EQ(whole.ok, 0);
    EXPECT_EQ(whole.log, (std::vector<std::string>{log_line(5, "'('が必要です (skip_if)")}));
    EXPECT_EQ(step_over_at(start_, 0).log, whole.log);
}

TEST_F(Reader, TheNestingCapIsMetAtTheDepthTheStepOverIsUsedAt) {
    // The if, its then part and the inner if's then part: three levels.
    ASSERT_TRUE(load_statements("if (a) if (b) c;"));
    EXPECT_EQ(step_over_at(start_, 0).ok, 1);
    Visit deep = step_over_at(start_, STATEMENT_NESTING_MAX - 2);
    EXPECT_EQ(deep.ok, 0);
    EXPECT_EQ(deep.log, (std::vector<std::string>{log_line(2, "文の入れ子が深すぎます。")}));
    EXPECT_EQ(step_over_at(start_, STATEMENT_NESTING_MAX - 3).ok, 1);
}

}  // namespace
