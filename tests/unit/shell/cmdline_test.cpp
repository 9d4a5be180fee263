// Splitting the runner's command line and finding a Shift-JIS path's folder.
#include <gtest/gtest.h>

#include <string>

#include "cmdline.h"

namespace {

struct LineCase {
    const char* line;
    int words;
    const char* path;  // what becomes the script's path
};

// Command lines as Windows hands them to the runner (tabs already blanks).
const LineCase LINES[] = {
    {"vxs.exe", 1, "vxs.exe"},
    {"vxs.exe a.vxs", 2, "a.vxs"},
    {"\"C:\\Program Files\\vxs.exe\" a.vxs", 2, "a.vxs"},
    {"\"C:\\Program Files\\vxs.exe\"", 1, "C:\\Program Files\\vxs.exe"},
    {"vxs.exe \"C:\\my scripts\\a b.vxs\"", 2, "C:\\my scripts\\a b.vxs"},
    {"vxs.exe   a.vxs", 2, "a.vxs"},
    {"vxs.exe a.vxs b.vxs", 3, "b.vxs"},
    {"vxs.exe \"a b\" \"c d\" e", 4, "e"},
    {"vxs.exe \"a.vxs", 2, "a.vxs"},        // unclosed quote: only the leading one goes
    {"vxs.exe a.vxs\"", 2, "a.vxs"},        // a trailing quote goes
    {"vxs.exe \"\"", 2, ""},                // an empty name
    {"vxs.exe a\"b c\"d", 2, "a\"b c\"d"},  // quotes inside a word keep its blank
    {"vxs.exe a.vxs ", 2, "a.vxs "},        // the rest of the line, blanks included
};

TEST(CommandLine, WordsAndScriptPath) {
    for (const LineCase& c : LINES) {
        CommandLineWords w = count_words(c.line);
        EXPECT_EQ(w.count, c.words) << c.line;
        char path[SCRIPT_PATH_SIZE];
        ASSERT_TRUE(take_last_word(c.line, w.last_start, path, sizeof path)) << c.line;
        EXPECT_STREQ(path, c.path) << c.line;
    }
}

TEST(CommandLine, NameThatDoesNotFitIsRefused) {
    std::string fits(SCRIPT_PATH_SIZE - 1, 'a');
    std::string too_long(SCRIPT_PATH_SIZE, 'a');
    char path[SCRIPT_PATH_SIZE];
    for (const std::string& name : {fits, too_long}) {
        std::string line = "vxs.exe \"" + name + "\"";
        CommandLineWords w = count_words(line.c_str());
        bool ok = take_last_word(line.c_str(), w.last_start, path, sizeof path);
        EXPECT_EQ(ok, name.size() < SCRIPT_PATH_SIZE) << name.size();
        EXPECT_EQ(std::string(path), ok ? name : std::string()) << name.size();
    }
}

TEST(ShiftJisPath, LastBackslashStepsOverSecondBytes) {
    struct Case {
        const char* path;
        long at;
    };
    const Case cases[] = {
        {"C:\\scripts\\a.vxs", 10},
        {"a.vxs", -1},
        {"C:\\\x8d\x5c\x95\xb6.vxs", 2},         // 構文.vxs: 0x5C is 構's second byte
        {"C:\\\x8d\x5c\\a.vxs", 5},              // a real backslash right after 構
        {"C:\\\x83\x5c\x83\x74\x83\x67\\x", 9},  // ソフト\x
        {"C:\\x\x8d", 2},                        // a lead byte cut off by the end
    };
    for (const Case& c : cases) EXPECT_EQ(last_backslash(c.path), c.at) << c.path;
}

}  // namespace
