// ltos and ultos: the low 32 bits of the value as decimal or hexadecimal text,
// and their argument checks.
#include "builtins.h"
#include "exec_fixture.h"

namespace {

// Each test calls a built-in's handler directly, with no script, so the helper has to push the
// arguments and pop the result itself.
class NumberText : public Exec {
  protected:
    // Calls `handler` with the given arguments; the text it pushed, or null.
    const char* call(int (*handler)(uint64_t), std::vector<StackValue> args) {
        // The arguments go on in written order, so the last one is on top of the stack when the
        // handler starts.
        for (const StackValue& a : args) push_result(a.value, a.type);
        // A refused call returns before the pop and may leave its arguments on the stack, so a
        // test that goes on after a refusal must reset the stack first.
        if (!handler(args.size())) return nullptr;
        StackValue v;
        EXPECT_EQ(pop_value(&v), 1);
        EXPECT_EQ(v.type, TYPE_STRING);
        EXPECT_EQ(stack_top, 0u);
        // The value word carries the address of the text. It points into the built-in's own
        // buffer, so the text holds only until the next call of that built-in.
        return (const char*)(uintptr_t)v.value;
    }
};

TEST_F(NumberText, FormatsTheLow32Bits) {
    // The type does not widen or sign the result: 0xFFFFFFFB gives -5 through ltos, and
    // 0x1FFFFFFFF loses bit 32, which leaves 0xFFFFFFFF, that is -1.
    struct Case {
        int (*handler)(uint64_t);
        std::vector<StackValue> args;
        const char* text;
    } cases[] = {
        {builtin_ltos, {{0xFFFFFFFB, TYPE_LONG}}, "-5"},
        {builtin_ltos, {{2147483647, TYPE_ULONG}}, "2147483647"},
        {builtin_ltos, {{0x80000000, TYPE_ULONG}}, "-2147483648"},
        {builtin_ltos, {{0x1FFFFFFFFull, TYPE_ULONG}}, "-1"},
        {builtin_ultos, {{255, TYPE_ULONG}}, "255"},
        {builtin_ultos, {{255, TYPE_ULONG}, {1, TYPE_ULONG}}, "0x000000FF"},
        {builtin_ultos, {{0xABCDEF, TYPE_LONG}, {1, TYPE_LONG}}, "0x00ABCDEF"},
        {builtin_ultos, {{0xFFFFFFFF, TYPE_LONG}}, "4294967295"},
        {builtin_ultos, {{255, TYPE_ULONG}, {2, TYPE_ULONG}}, "255"},
        {builtin_ultos, {{255, TYPE_ULONG}, {0, TYPE_NONE}}, "255"},
        {builtin_ultos, {{0x100000000ull, TYPE_ULONG}}, "0"},
    };
    for (const Case& c : cases) {
        const char* text = call(c.handler, c.args);
        ASSERT_NE(text, nullptr) << c.text;
        EXPECT_STREQ(text, c.text);
    }
    EXPECT_TRUE(log().empty());
}

TEST_F(NumberText, RefusesWrongArguments) {
    struct Case {
        int (*handler)(uint64_t);
        std::vector<StackValue> args;
        const char* message;
    } cases[] = {
        {builtin_ltos, {}, "引数が足りません。(0/1)"},
        {builtin_ltos, {{1, TYPE_ULONG}, {1, TYPE_ULONG}}, "引数が多すぎます。(2/1)"},
        {builtin_ltos, {{1, TYPE_BOOLEAN}}, "引数の型が異なります。"},
        {builtin_ltos, {{0, TYPE_NONE}}, "引数の型が異なります。"},
        {builtin_ultos, {{1, TYPE_STRING}}, "引数の型が異なります。"},
        {builtin_ultos, {{1, TYPE_ULONG}, {1, TYPE_BOOLEAN}}, "引数の型が異なります。"},
        {builtin_ultos, {{1, TYPE_ULONG}, {1, TYPE_ULONG}, {1, TYPE_ULONG}}, "引数が多すぎます。(3/2)"},
    };
    for (const Case& c : cases) {
        testhost_clear_log();
        // Arguments left by the refused call before would otherwise lie under the new ones.
        reset_value_stack();
        EXPECT_EQ(call(c.handler, c.args), nullptr) << c.message;
        ASSERT_EQ(log().size(), 1u) << c.message;
        EXPECT_EQ(log()[0], log_line(1, c.message));
    }
}

TEST_F(NumberText, EachCallOverwritesTheBuiltInsOwnBuffer) {
    const char* first = call(builtin_ltos, {{1, TYPE_ULONG}});
    const char* second = call(builtin_ltos, {{2, TYPE_ULONG}});
    EXPECT_EQ(first, second);
    // The first pointer now reads "2", so a caller that needs both texts must copy one before the
    // next call.
    EXPECT_STREQ(first, "2");
}

}  // namespace
