#include "options.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

using namespace vxci;

namespace {

struct OptionCase {
    const wchar_t* command_line;
    OptionKind kind;
    const wchar_t* option;  // what is passed on to the installer
};

const OptionCase OPTION_CASES[] = {
    {nullptr, OPTION_NONE, L""},
    {L"", OPTION_NONE, L""},
    {L"-hidden", OPTION_HIDDEN, L"-hidden"},
    {L"-AutoInstall", OPTION_AUTOINSTALL, L"-AutoInstall"},
    {L"-HIDDEN extra words", OPTION_HIDDEN, L"-HIDDEN"},
    {L"-autoinstall  ", OPTION_AUTOINSTALL, L"-autoinstall"},
    // Only spaces end the word; a tab or a quote is part of it.
    {L"-hidden\textra", OPTION_INVALID, L"-hidden\textra"},
    {L"\"-hidden\"", OPTION_INVALID, L"\"-hidden\""},
    // The first character is kept even when it is a space.
    {L" -hidden", OPTION_INVALID, L" -hidden"},
    {L"  -hidden", OPTION_INVALID, L" "},
    {L"-hid", OPTION_INVALID, L"-hid"},
    {L"-hiddenx", OPTION_INVALID, L"-hiddenx"},
    {L"/hidden", OPTION_INVALID, L"/hidden"},
    // Case folding is ASCII only: a dotless i is not an i.
    {L"-h\u0131dden", OPTION_INVALID, L"-h\u0131dden"},
};

TEST(TakeOption, FirstWordDecidesAndIsPassedOnAsWritten) {
    for (const OptionCase& c : OPTION_CASES) {
        wchar_t option[OPTION_CHARS];
        std::wmemset(option, L'#', OPTION_CHARS);
        EXPECT_EQ(take_option(c.command_line, option), c.kind) << (c.command_line ? c.command_line : L"(null)");
        EXPECT_STREQ(option, c.option);
    }
}

// The option buffer holds 31 characters: a longer first word cannot be an
// option and must not reach past the buffer (ASan watches the copy).
TEST(TakeOption, LongFirstWordIsInvalidWithoutOverrun) {
    std::wstring fits(OPTION_CHARS - 1, L'x');
    std::wstring too_long(OPTION_CHARS, L'x');
    std::wstring hidden_prefixed = L"-hidden" + std::wstring(200, L'x') + L" tail";
    wchar_t* option = new wchar_t[OPTION_CHARS];
    EXPECT_EQ(take_option(fits.c_str(), option), OPTION_INVALID);
    EXPECT_EQ(std::wstring(option), fits);
    EXPECT_EQ(take_option(too_long.c_str(), option), OPTION_INVALID);
    EXPECT_STREQ(option, L"");
    EXPECT_EQ(take_option(hidden_prefixed.c_str(), option), OPTION_INVALID);
    // A valid first word followed by a long remainder is still the option.
    std::wstring long_rest = L"-autoinstall " + std::wstring(500, L'y');
    EXPECT_EQ(take_option(long_rest.c_str(), option), OPTION_AUTOINSTALL);
    EXPECT_STREQ(option, L"-autoinstall");
    delete[] option;
}

TEST(PromptName, CommandPromptsOnlyWholeNamesAnyCase) {
    EXPECT_TRUE(is_prompt_name(L"cmd.exe"));
    EXPECT_TRUE(is_prompt_name(L"CMD.EXE"));
    EXPECT_TRUE(is_prompt_name(L"PowerShell.exe"));
    EXPECT_FALSE(is_prompt_name(L"cmd"));
    EXPECT_FALSE(is_prompt_name(L"xcmd.exe"));
    EXPECT_FALSE(is_prompt_name(L"cmd.exe.bak"));
    EXPECT_FALSE(is_prompt_name(L"pwsh.exe"));
    EXPECT_FALSE(is_prompt_name(L"explorer.exe"));
    EXPECT_FALSE(is_prompt_name(L""));
}

TEST(FillPattern, RunErrorTextTakesPathThenSystemText) {
    const wchar_t* args[2] = {L"C:\\setup\\x64.exe", L"Access is denied.\r\n"};
    wchar_t out[RUN_ERROR_CHARS];
    size_t n = fill_pattern(MESSAGES[MSG_RUN_FAILED].text, args, 2, out, RUN_ERROR_CHARS);
    EXPECT_STREQ(out, L"ファイル実行に失敗しました。\r\nC:\\setup\\x64.exe\r\n\r\nAccess is denied.\r\n\r\n");
    EXPECT_EQ(n, std::wcslen(out));
}

// Percent signs in a path or a system text are text, not directives.
TEST(FillPattern, ArgumentsAreNotPatterns) {
    const wchar_t* args[2] = {L"C:\\100%s\\%n.exe", nullptr};
    wchar_t out[64];
    fill_pattern(L"[%s][%s][%s]", args, 2, out, 64);
    EXPECT_STREQ(out, L"[C:\\100%s\\%n.exe][][]");
}

TEST(FillPattern, CutsToCapacity) {
    std::wstring long_path(3000, L'p');
    const wchar_t* args[2] = {long_path.c_str(), L"text"};
    wchar_t* out = new wchar_t[RUN_ERROR_CHARS];
    size_t n = fill_pattern(MESSAGES[MSG_RUN_FAILED].text, args, 2, out, RUN_ERROR_CHARS);
    EXPECT_EQ(n, RUN_ERROR_CHARS - 1);
    EXPECT_EQ(out[RUN_ERROR_CHARS - 1], L'\0');
    delete[] out;
    wchar_t tiny[1] = {L'#'};
    EXPECT_EQ(fill_pattern(L"abc", nullptr, 0, tiny, 1), 0u);
    EXPECT_EQ(tiny[0], L'\0');
}

}  // namespace
