// The ValueStack at its boundaries, pop_args' count checks and defaults, and
// dispatch by built-in number.
#include "exec/host.h"
#include "exec_fixture.h"

namespace {

const char OVERFLOW_MSG[] = "内部処理エラー: スタックオーバーフロー";
const char EMPTY_MSG[] = "内部処理エラー: スタックは空です。";

// The tests set or read value_stack and stack_top directly. A value takes two words, the value
// below and its type above, and stack_top counts words, not values.
class ValueStack : public Exec {
  protected:
    // Fills the stack with `words` words.
    void fill(uint64_t words) {
        // Each word differs from the others, so a popped word tells which position it came from:
        // 1000 is the bottom one.
        for (uint64_t i = 0; i < words; i++) value_stack[i] = 1000 + i;
        stack_top = words;
    }
};

TEST_F(ValueStack, PushWithTwoWordsFreeFillsTheStack) {
    fill(VALUE_STACK_SIZE - 2);
    EXPECT_EQ(push_result(7, TYPE_LONG), 1);
    EXPECT_EQ(stack_top, VALUE_STACK_SIZE);
    EXPECT_EQ(value_stack[VALUE_STACK_SIZE - 2], 7u);
    EXPECT_EQ(value_stack[VALUE_STACK_SIZE - 1], TYPE_LONG);
    EXPECT_TRUE(log().empty());
}

TEST_F(ValueStack, PushWithOneWordFreeKeepsTheValueWordAndFails) {
    // The value word goes in first and takes the last place, then the type word finds no room. The
    // push fails but is not undone, so the top stays at the end.
    fill(VALUE_STACK_SIZE - 1);
    EXPECT_EQ(push_result(7, TYPE_LONG), 0);
    EXPECT_EQ(stack_top, VALUE_STACK_SIZE);
    EXPECT_EQ(value_stack[VALUE_STACK_SIZE - 1], 7u);
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0], log_line(1, OVERFLOW_MSG));
    EXPECT_EQ(push_result(8, TYPE_LONG), 0) << "a full stack takes nothing";
    EXPECT_EQ(stack_top, VALUE_STACK_SIZE);
}

TEST_F(ValueStack, PopTakesTheTypeWordFromTheTop) {
    push_result(5, TYPE_ULONG);
    push_result(6, TYPE_STRING);
    StackValue v;
    ASSERT_EQ(pop_value(&v), 1);
    EXPECT_EQ(v.value, 6u);
    EXPECT_EQ(v.type, TYPE_STRING);
    ASSERT_EQ(pop_value(&v), 1);
    EXPECT_EQ(v.value, 5u);
    EXPECT_EQ(stack_top, 0u);
}

TEST_F(ValueStack, EmptyStackIsAnErrorUntilAStopIsRequested) {
    StackValue v{9, 9};
    EXPECT_EQ(pop_value(&v), 0);
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0], log_line(1, EMPTY_MSG));

    testhost_clear_log();
    // Once a stop is requested, a missing word reads as 0 and the pop succeeds without a log line,
    // so a stopped run can still deliver an exit value.
    stop_requested = 1;
    v = {9, 9};
    EXPECT_EQ(pop_value(&v), 1);
    EXPECT_EQ(v.value, 0u);
    EXPECT_EQ(v.type, 0u);
    EXPECT_TRUE(log().empty());
}

TEST_F(ValueStack, LoneTypeWordLacksItsValueWord) {
    // The single word 1000 sits where a type is expected, so the pop takes it as the type and then
    // finds no value word.
    fill(1);
    StackValue v;
    EXPECT_EQ(pop_value(&v), 0);
    EXPECT_EQ(log().size(), 1u);
    // Sets the one word again, whatever the failed pop left behind.
    fill(1);
    stop_requested = 1;
    EXPECT_EQ(pop_value(&v), 1);
    EXPECT_EQ(v.type, 1000u);
    EXPECT_EQ(v.value, 0u);
}

TEST_F(ValueStack, PopArgsRefusesCountsOutsideTheRangeAndPopsNothing) {
    struct Case {
        // The count is checked against both limits before anything is popped. The message shows
        // the count and the limit it broke: 6 against 5 gives (6/5), 1 against 2 gives (1/2).
        uint64_t count, max, min;
        const char* message;
    } cases[] = {
        {6, 5, 1, "引数が多すぎます。(6/5)"},
        {1, 5, 2, "引数が足りません。(1/2)"},
        {0, 1, 1, "引数が足りません。(0/1)"},
    };
    for (const Case& c : cases) {
        testhost_clear_log();
        reset_value_stack();
        // As many values as the count states are really there, so the refusal can come only from
        // the limits and not from an empty stack.
        for (uint64_t i = 0; i < c.count; i++) push_result(i, TYPE_ULONG);
        uint64_t before = stack_top;
        StackValue slots[8] = {};
        EXPECT_EQ(pop_args(slots, c.count, c.max, c.min), 0);
        EXPECT_EQ(stack_top, before);
        ASSERT_EQ(log().size(), 1u);
        EXPECT_EQ(log()[0], log_line(1, c.message));
    }
}

TEST_F(ValueStack, PopArgsFillsSlotsInWrittenOrderAndKeepsDefaultsForEmptyOnes) {
    push_result(100, TYPE_STRING);
    push_result(0, TYPE_NONE);
    push_result(10, TYPE_LONG);
    // The caller puts the defaults into the slots beforehand. An argument of TYPE_NONE is popped
    // but not stored, so 55 survives in slot 1, and slot 3 lies beyond the count of 3.
    StackValue slots[4] = {{0, 0}, {55, TYPE_ULONG}, {0, 0}, {77, TYPE_ULONG}};
    ASSERT_EQ(pop_args(slots, 3, 4, 1), 1);
    EXPECT_EQ(stack_top, 0u);
    EXPECT_EQ(slots[0].value, 100u);
    EXPECT_EQ(slots[0].type, TYPE_STRING);
    EXPECT_EQ(slots[1].value, 55u) << "the empty argument leaves the default";
    EXPECT_EQ(slots[1].type, TYPE_ULONG);
    EXPECT_EQ(slots[2].value, 10u);
    EXPECT_EQ(slots[3].value, 77u) << "an argument not written keeps its default";
    EXPECT_TRUE(log().empty());
}

TEST_F(ValueStack, PopArgsAfterAStopReadsMissingWordsAsZero) {
    push_result(3, TYPE_LONG);
    stop_requested = 1;
    StackValue slots[2] = {{9, 9}, {9, 9}};
    // Slots are filled from the last to the first: slot 1 gets the 3, then the stack is empty and
    // slot 0 is overwritten with zeros. Type 0 therefore does not count as an empty argument,
    // which would have kept the 9s.
    ASSERT_EQ(pop_args(slots, 2, 2, 2), 1);
    EXPECT_EQ(slots[1].value, 3u);
    EXPECT_EQ(slots[0].value, 0u);
    EXPECT_EQ(slots[0].type, 0u) << "type 0 fails the handler's own check";
    EXPECT_TRUE(log().empty());
}

TEST_F(ValueStack, PopArgsWithNothingToPopBeforeAStopFails) {
    StackValue slots[1] = {};
    // A count of 1 is within the limits, so the failure comes from the pop itself.
    EXPECT_EQ(pop_args(slots, 1, 1, 1), 0);
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0], log_line(1, EMPTY_MSG));
}

TEST_F(ValueStack, DispatchOutsideTheTableFailsSilently) {
    // These codes lie past the table's end and below its base, where an unsigned offset from
    // CODE_BUILTIN would wrap round to a huge number.
    for (uint64_t code : {CODE_BUILTIN + 25, CODE_BUILTIN + 0x1000, (uint64_t)0, CODE_BUILTIN - 1}) {
        EXPECT_EQ(builtin_dispatch(code, 0), 0);
    }
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(stack_top, 0u);
}

TEST_F(ValueStack, NativelyABuiltInThatNeedsWindowsNamesItself) {
    EXPECT_EQ(builtin_dispatch(CODE_BUILTIN + 0, 0), 0);
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0], log_line(1, "関数 getwid はこの環境では使用できません。"));
}

TEST_F(ValueStack, DispatchCallsTheHandlerWithTheCount) {
    push_result(42, TYPE_ULONG);
    // The count is in arguments, not words: the one argument takes two words on the stack.
    ASSERT_EQ(builtin_dispatch(CODE_BUILTIN + 22, 1), 1);  // ultos
    StackValue v;
    ASSERT_EQ(pop_value(&v), 1);
    EXPECT_EQ(v.type, TYPE_STRING);
    EXPECT_STREQ((const char*)(uintptr_t)v.value, "42");
    EXPECT_EQ(stack_top, 0u);
}

}  // namespace
