// Evaluator behaviours that a script case cannot show: parse-only reading,
// the values taken from the host when evaluated, and a record of no type.
#include <cstring>

#include "evaluator.h"
#include "exec_fixture.h"

namespace {

// Drives the evaluator on single expressions, without a statement around them. prepare tokenizes a
// declaration and an expression, runs the declaration and remembers where the expression starts; a
// test then hands the first word to read_expression or push_expression_value. again rewinds to
// that start, so one tokenized expression can be read several times. Tests that need a whole
// script use run instead, and results are checked on value_stack, in the symbols' storage and in
// the log.
class Evaluator : public Exec {
  protected:
    // Tokenizes `decl` + `expr`, runs the declarations and leaves the cursor
    // at the expression; returns the expression's first word.
    uint64_t prepare(const std::string& decl, const std::string& expr) {
        EXPECT_TRUE(tokenize(decl + "\n" + expr));
        uint64_t first = 0;
        next_code(&first);
        EXPECT_TRUE(is_type_keyword_code(first));
        EXPECT_EQ(declare_variables(), 1);
        // Set by hand, as no statement runs here to end the declarations.
        declarations_done = true;
        expr_start_ = code_pos;
        return again();
    }
    // The expression's first word once more.
    uint64_t again() {
        code_pos = expr_start_;
        // A word given back by the last reading would otherwise be delivered in place of the one
        // at expr_start_.
        pushed_back = false;
        uint64_t first = 0;
        next_code(&first);
        return first;
    }
    static bool is_type_keyword_code(uint64_t code) { return (code & CODE_TYPE) != 0; }
    const char* text_of(const char* name) { return (const char*)symbol_table[find_symbol(name)].storage; }

  private:
    uint64_t expr_start_ = 0;
};

TEST_F(Evaluator, ParsingOnlyChangesNothingAndGivesBackTheEndingWord) {
    uint64_t first = prepare("long x, y;", "x = ++y + 1 ;");
    ASSERT_EQ(read_expression(first), 1);
    // Parsing pushes no value, and the `;` that ended the expression is still there for the next
    // read.
    EXPECT_EQ(stack_top, 0u);
    uint64_t next = 0;
    next_code(&next);
    EXPECT_EQ(next, OP_SEMICOLON);
    int64_t y = find_symbol("y");
    uint32_t stored;
    memcpy(&stored, symbol_table[y].storage, 4);
    EXPECT_EQ(stored, 0u) << "nothing was evaluated";

    ASSERT_EQ(push_expression_value(again()), 1);
    // One value takes two slots, its value and then its type. Here y goes from 0 to 1, and 1 + 1
    // makes the assigned 2.
    ASSERT_EQ(stack_top, 2u);
    EXPECT_EQ(value_stack[0], 2u);
    EXPECT_EQ(value_stack[1], TYPE_LONG);
    next_code(&next);
    EXPECT_EQ(next, OP_SEMICOLON);
    EXPECT_TRUE(log().empty());
}

TEST_F(Evaluator, FolderAndDesktopConstantsAreTakenWhenEvaluated) {
    testhost_set_desktop_window(0x10010);
    testhost_set_current_dir("C:\\first");
    uint64_t first = prepare("string a;", "a = CURRENT_DIR ;");
    ASSERT_EQ(push_expression_value(first), 1);
    EXPECT_STREQ(text_of("a"), "C:\\first");
    testhost_set_current_dir("C:\\second");
    // Nothing popped the first result, so it is dropped before the same words are evaluated again.
    reset_value_stack();
    ASSERT_EQ(push_expression_value(again()), 1);
    EXPECT_STREQ(text_of("a"), "C:\\second");

    StackValue v;
    ASSERT_TRUE(run("exit WID_DESKTOP;", &v));
    EXPECT_EQ(v.value, 0x10010u);
    EXPECT_EQ(v.type, TYPE_ULONG);
}

TEST_F(Evaluator, TwoFolderConstantsInOneExpressionKeepTheirOwnTexts) {
    testhost_set_windows_dir("C:\\windows");
    testhost_set_system_dir("C:\\windows\\system32");
    StackValue v;
    // Both folder texts must exist at once: if they shared one buffer, the two halves would come
    // out alike. Four backslashes here are two in the script and one in the text.
    ASSERT_TRUE(run("exit WINDOWS_DIR + \"|\" + SYSTEM_DIR == \"C:\\\\windows|C:\\\\windows\\\\system32\";", &v));
    EXPECT_EQ(v.value, 1u);
    EXPECT_EQ(v.type, TYPE_BOOLEAN);
}

TEST_F(Evaluator, RecordOfNoScriptTypeIsRefused) {
    ASSERT_TRUE(tokenize("exit 5;"));
    ASSERT_EQ(symbol_count, 1u);
    // The constant 5 owns the only record; its type is spoiled after tokenizing and before the
    // run.
    symbol_table[0].type = TYPE_NONE;
    EXPECT_EQ(run_block(), 0);
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0], log_line(1, "型が不明です。"));
}

TEST_F(Evaluator, LongConcatenationsStayWithinTheTextLimit) {
    // 200 + 54 = 254 characters still fit, while 200 + 55 = 255 are refused. Each literal is
    // within the limit alone, so it is the joining that fails.
    std::string a200(200, 'a'), b54(54, 'b'), c55(55, 'c');
    StackValue v;
    ASSERT_TRUE(run("string s; s = \"" + a200 + "\" + \"" + b54 + "\";", &v));
    EXPECT_EQ(std::string((const char*)symbol_table[find_symbol("s")].storage), a200 + b54);

    SetUp();
    EXPECT_FALSE(run("string s; s = \"" + a200 + "\" + \"" + c55 + "\";"));
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0], log_line(1, "文字列の最大長を超えています。"));
}

}  // namespace
