// The trace of built-in calls: how a call, its values and its line are
// written, and the lines a traced run writes through a recording sink.
#include <string>
#include <vector>

#include "call_trace.h"
#include "exec_fixture.h"
#include "host.h"

namespace {

// --- formatting ------------------------------------------------------------------

struct Arg {
    uint64_t value, type;
};

uint64_t text(const char* s) {
    return (uint64_t)(uintptr_t)s;
}

std::string call_of(uint64_t n, const std::vector<Arg>& args, uint64_t missing = 0) {
    std::vector<uint64_t> pairs;
    for (const Arg& a : args) pairs.insert(pairs.end(), {a.value, a.type});
    char out[TRACE_LINE_SIZE];
    size_t length = format_call(out, sizeof out, n, pairs.data(), args.size() + missing, missing);
    EXPECT_EQ(length, strlen(out));
    return out;
}

struct CallCase {
    uint64_t n;
    std::vector<Arg> args;
    std::string call;
};

TEST(CallTrace, CallsAreWrittenAsTheScriptWritesThem) {
    const uint64_t S = TYPE_STRING, L = TYPE_LONG, U = TYPE_ULONG, B = TYPE_BOOLEAN, N = TYPE_NONE;
    const CallCase cases[] = {
        {14, {}, "ostype()"},
        {0, {{text("Setup"), S}, {0, N}, {10, U}}, "getwid(\"Setup\", , 10)"},
        // The window argument in hexadecimal, the others in decimal.
        {1, {{0x1a2b, U}, {text("\x8e\x9f\x82\xd6"), S}, {0, U}, {1, B}, {2, U}},
         "clkitem(0x00001A2B, \"\x8e\x9f\x82\xd6\", 0, TRUE, 2)"},
        {3, {{0x30, U}, {text("a\"b\\c\td"), S}, {2, L}}, "putstr(0x00000030, \"a\\\"b\\\\c\\td\", 2)"},
        {23, {{0x10, L}, {text("OK"), S}}, "getchildwid(0x00000010, \"OK\")"},
        // Numbers as the script stores them: the low 32 bits, long signed.
        {21, {{0xFFFFFFFFFFFFFFFBull, L}}, "ltos(-5)"},
        {21, {{0xFFFFFFFBull, L}}, "ltos(-5)"},
        {22, {{0xFFFFFFFFull, U}, {0, B}}, "ultos(4294967295, FALSE)"},
        {15, {{7, B}}, "autologon(7)"},
        // 表 at the end of a text closes with a backslash.
        {19, {{text("\x95\x5c"), S}}, "exist(\"\x95\x5c\\\")"},
        {10, {{0, 0}}, "sleep()"},  // no type at all (stack run out after a stop)
    };
    for (const CallCase& c : cases) EXPECT_EQ(call_of(c.n, c.args), c.call) << c.call;
}

TEST(CallTrace, ArgumentsTheStackNoLongerHoldsShowEmpty) {
    EXPECT_EQ(call_of(2, {{1, TYPE_ULONG}}, 1), "ctrlw(, 1)");
}

TEST(CallTrace, ALongCallIsCutWithAMark) {
    std::vector<Arg> keys(3000, Arg{65, TYPE_ULONG});  // VK_A
    keys[0] = {0x42, TYPE_ULONG};
    std::string call = call_of(7, keys);
    EXPECT_LT(call.size(), TRACE_LINE_SIZE);
    EXPECT_EQ(call.substr(0, 20), "vkey(0x00000042, 65,");
    EXPECT_EQ(call.substr(call.size() - 4), "...)");
}

TEST(CallTrace, WindowResults) {
    const uint64_t pairs[] = {0x10, TYPE_ULONG, 2, TYPE_ULONG};  // winfo(w, INF_PARENT)
    EXPECT_TRUE(result_is_window(8, pairs, 2, 0));
    const uint64_t width[] = {0x10, TYPE_ULONG, 7, TYPE_ULONG};  // winfo(w, INF_WIDTH)
    EXPECT_FALSE(result_is_window(8, width, 2, 0));
    EXPECT_TRUE(result_is_window(8, pairs + 2, 2, 1));  // the window left off: the selector decides
    EXPECT_FALSE(result_is_window(8, nullptr, 2, 2));
    EXPECT_TRUE(result_is_window(0, nullptr, 0, 0));    // getwid
    EXPECT_TRUE(result_is_window(23, nullptr, 0, 0));   // getchildwid
    EXPECT_FALSE(result_is_window(24, nullptr, 0, 0));  // chkstring
}

TEST(CallTrace, TheLineHasItsFiveFields) {
    char out[64];
    EXPECT_EQ(format_trace_line(out, sizeof out, 1234, 7, "ostype()", "10601", 0), 25u);
    EXPECT_STREQ(out, "1234\t7\tostype()\t10601\t0\r\n");
    char small[12];
    EXPECT_EQ(format_trace_line(small, sizeof small, 1234, 7, "ostype()", "10601", 0), 11u);
    EXPECT_STREQ(small, "1234\t7\tos\r\n");
}

// --- a traced run ----------------------------------------------------------------

std::vector<std::string> lines;
uint64_t clock_ms;

// Each reading of the clock is 5 ms after the one before.
uint64_t step_clock() {
    uint64_t now = clock_ms;
    clock_ms += 5;
    return now;
}
void record(const char* line, size_t length) {
    lines.emplace_back(line, length);
}
const CallTraceSink RECORDER = {step_clock, record};

class TracedRun : public Exec {
  protected:
    void SetUp() override {
        Exec::SetUp();
        lines.clear();
        clock_ms = 100;
    }
    void TearDown() override {
        call_trace = nullptr;
        Exec::TearDown();
    }
};

const char SCRIPT[] =
    "string s;\n"
    "s = ltos(-3) + ultos(255, 1);\n"
    "if (s != \"-30x000000FF\") exit 1;\n"
    "s = ltos(\"x\");\n"
    "exit 2;\n";

TEST_F(TracedRun, OneLinePerCallWithTimeLineCallResultAndDuration) {
    call_trace = &RECORDER;
    StackValue exit_value{};
    EXPECT_FALSE(run(SCRIPT, &exit_value));
    const std::vector<std::string> expected = {
        "100\t2\tltos(-3)\t\"-3\"\t5\r\n",
        "110\t2\tultos(255, 1)\t\"0x000000FF\"\t5\r\n",
        "120\t4\tltos(\"x\")\terror\t5\r\n",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(TracedRun, TheRunIsTheSameWithAndWithoutATrace) {
    StackValue plain{};
    bool plain_ok = run(SCRIPT, &plain);
    std::vector<std::string> plain_log = log();
    uint64_t plain_top = stack_top;
    EXPECT_TRUE(lines.empty());

    SetUp();
    call_trace = &RECORDER;
    StackValue traced{};
    EXPECT_EQ(run(SCRIPT, &traced), plain_ok);
    EXPECT_EQ(traced.value, plain.value);
    EXPECT_EQ(log(), plain_log);
    EXPECT_EQ(stack_top, plain_top);
    EXPECT_EQ(lines.size(), 3u);
}

}  // namespace
