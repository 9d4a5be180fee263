// The error-log line format and its fixed buffers.
#include "frontend_fixture.h"
#include "exec/host.h"
#include "logline.h"

namespace {

// Runs format_log_line in a buffer with 16 spare bytes behind cap, all preset to '#', so that a
// write past cap shows up as a changed byte.
std::string format(size_t cap, const char* path, int64_t line, const char* fmt, ...) {
    std::vector<char> out(cap + 16, '#');
    va_list ap;
    va_start(ap, fmt);
    size_t len = format_log_line(out.data(), cap, path, line, fmt, ap);
    va_end(ap);
    // With cap 0 there is no room even for the terminator, so nothing may be written and the
    // length is not used as an index.
    if (cap > 0) {
        EXPECT_EQ(out[len], '\0');
        EXPECT_EQ(std::strlen(out.data()), len);
    }
    for (size_t i = cap; i < out.size(); i++) EXPECT_EQ(out[i], '#') << "written past cap at " << i;
    return std::string(out.data(), cap ? len : 0);
}

TEST(LogLine, PathLineAndMessage) {
    EXPECT_EQ(format(1024, "C:\\s\\a.vxs", 12, "%s は未定義です。", "abc"),
              "[C:\\s\\a.vxs] [LINE# = 12] abc は未定義です。\r\n");
    EXPECT_EQ(format(1024, "p", 0, "x"), "[p] [LINE# = 0] x\r\n");
    // 4294967296 is 2 to the power of 32; a line number cut to 32 bits would print as 0.
    EXPECT_EQ(format(1024, "p", 4294967296LL, "x"), "[p] [LINE# = 4294967296] x\r\n");
}

TEST(LogLine, LongMessagesAreCutAndStillEndTheLine) {
    std::string big(3000, 'm');
    std::string line = format(1024, "p", 1, "%s", big.c_str());
    EXPECT_EQ(line.size(), 1023u);
    EXPECT_EQ(line.substr(0, 16), "[p] [LINE# = 1] ");
    EXPECT_EQ(line.substr(line.size() - 3), "m\r\n");

    // Of 12 bytes, one goes to the NUL and two to the line end, which leaves 9 for "[path] [L".
    // With a cap of 2 only the carriage return still fits.
    EXPECT_EQ(format(12, "path", 1, "text"), "[path] [L\r\n");
    EXPECT_EQ(format(3, "path", 1, "text"), "\r\n");
    EXPECT_EQ(format(2, "path", 1, "text"), "\r");
    EXPECT_EQ(format(0, "path", 1, "text"), "");
    EXPECT_EQ(format(5000, "p", 1, "%s", big.c_str()).size(), 1023u) << "never more than its buffer";
}

TEST(LogLine, ACutNeverSplitsAShiftJisCharacter) {
    // "[p] [LINE# = 1] " is 16 bytes; the cut falls after 5 bytes of text.
    std::string line = format(16 + 5 + 3, "p", 1, "a\x95\x5c\x82\xa0\x82\xa0");
    EXPECT_EQ(line, "[p] [LINE# = 1] a\x95\x5c\x82\xa0\r\n");
    // Now there is room for 4 bytes of text, which would end on the lead byte 0x82. That half is
    // dropped too, so the line comes out one byte shorter than the buffer allows.
    line = format(16 + 4 + 3, "p", 1, "a\x95\x5c\x82\xa0");
    EXPECT_EQ(line, "[p] [LINE# = 1] a\x95\x5c\r\n");
}

// The recording log of the test host writes this format with the script path
// it was given.
TEST_F(FrontEnd, RecordingLogUsesTheScriptPathAndCurrentLine) {
    testhost_set_script_path("C:\\work\\t.vxs");
    current_line = 41;
    // No line is passed here: the 41 in the expected text comes from the global current_line.
    log_error("%s %d", "n", 5);
    EXPECT_EQ(log(), std::vector<std::string>{"[C:\\work\\t.vxs] [LINE# = 41] n 5\r\n"});
    testhost_clear_log();
    EXPECT_TRUE(log().empty());
}

}  // namespace
