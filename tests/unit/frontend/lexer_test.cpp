// Comment removal and the lexer.
#include "frontend_fixture.h"

namespace {

// The name serves as failure text and, once cleaned up, as the test's name, so it must stay unique
// among the rows. A failing row leaves kept empty because it is not compared then.
struct StripCase {
    const char* name;
    std::string text;
    bool ok;
    std::string kept;  // when ok
    int64_t line;      // current_line afterwards
};

const StripCase strip_cases[] = {
    {"line comment keeps its line feed", "a // c\nb", true, "a \nb", 2},
    {"block comment keeps only line feeds", "a /* x\ny\n*/ b", true, "a \n\n b", 3},
    {"comment marks inside double quotes", "\"a//b/*c*/\" // c", true, "\"a//b/*c*/\" ", 1},
    {"apostrophe inside double quotes", "\"don't\" // it", true, "\"don't\" ", 1},
    {"double quote inside apostrophes", "'a\"b' /* c */", true, "'a\"b' ", 1},
    {"escaped quote does not end the string", "\"say \\\"hi\\\" // no\" // c", true, "\"say \\\"hi\\\" // no\" ", 1},
    {"escaped backslash before the quote", "\"a\\\\\" // c", true, "\"a\\\\\" ", 1},
    {"line feed inside a string is counted", "\"a\nb\"\n", true, "\"a\nb\"\n", 3},
    {"escaped line feed is counted", "\"a\\\nb\"", true, "\"a\\\nb\"", 2},
    {"line comment marks inside a block comment", "/* a // b */c", true, "c", 1},
    {"block marks inside a line comment", "// a /* b\nc */", false, "", 2},
    {"slash star slash does not close", "/*/ x */y", true, "y", 1},
    {"star slash outside a comment", "a */ b", false, "", 1},
    {"star star slash outside a comment", "a **/", false, "", 1},
    {"block comment left open", "a /* b\n", false, "", 2},
    {"slash as the last byte", "a/", true, "a/", 1},
    {"star as the last byte", "a*", true, "a*", 1},
    {"comment until the end without a line feed", "a // b", true, "a ", 1},
    {"unterminated string keeps the rest", "\"a // b", true, "\"a // b", 1},
    {"empty text", "", true, "", 1},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StripCase. Without it a failure would print the parameter as raw bytes.
void PrintTo(const StripCase& c, std::ostream* os) {
    *os << c.name;
}

// FrontEnd already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class StripComments : public FrontEnd, public ::testing::WithParamInterface<StripCase> {};

TEST_P(StripComments, KeepsTheRightBytes) {
    const StripCase& c = GetParam();
    EXPECT_EQ(load(c.text), c.ok);
    if (c.ok) EXPECT_EQ(stripped(), c.kept);
    EXPECT_EQ(current_line, c.line);
    EXPECT_TRUE(log().empty()) << "the caller logs a comment error";
}

// GoogleTest wants letters, digits and underscores in a parameter name, so "slash as the last
// byte" becomes slash_as_the_last_byte. Two names that differ only in punctuation would collide.
INSTANTIATE_TEST_SUITE_P(Cases, StripComments, ::testing::ValuesIn(strip_cases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum((unsigned char)ch)) ch = '_';
    return n;
});

// --- read_token -------------------------------------------------------------------

class ReadToken : public FrontEnd {
  protected:
    // Loads the text and starts the lexer on line 1, as tokenize_script does.
    bool scan(const std::string& text) {
        bool ok = load(text);
        // Comment removal has already moved current_line forward, to 2 for "a // c\nb", and the
        // lexer counts the same line feeds again.
        current_line = 1;
        return ok;
    }
    // Every token up to the end, the last with the status it came with.
    std::vector<std::string> tokens(const std::string& text, TokenRead* last_status = nullptr) {
        EXPECT_TRUE(scan(text));
        std::vector<std::string> out;
        // The bound ends the loop even if the lexer stops making progress; a text of more than
        // 1000 tokens would be cut here without a message.
        for (int guard = 0; guard < 1000; guard++) {
            char token[TOKEN_MAX + 1];
            TokenRead s = read_token(token);
            // The end of the text can come together with a last word, so only an empty token is
            // noted as "<end>". "x;" gives x, ; and <end>, while "a b" gives just a and b.
            if (s == TOKEN_TEXT_ENDED && token[0] == '\0')
                out.push_back("<end>");
            else
                out.push_back(token);
            // TOKEN_TOO_LONG also ends the loop, so a caller that must tell it from the normal end
            // has to pass last_status.
            if (s != TOKEN_READY) {
                if (last_status) *last_status = s;
                break;
            }
        }
        return out;
    }
};

struct TokenCase {
    std::string text;
    std::vector<std::string> tokens;  // "<end>": the empty token of the end
};

// Operators take at most two bytes, so "<<=" splits into << and =. A quote may open in the middle
// of a word, and its closing quote ends the token: abc"de f"g gives two tokens. Raw tabs, carriage
// returns and line feeds inside quotes are dropped, whereas backslashes stay in the token for the
// later decoding.
TEST_F(ReadToken, SplitsWordsOperatorsAndStrings) {
    const TokenCase cases[] = {
        {"x=-1;", {"x", "=", "-", "1", ";", "<end>"}},
        {"a<<=b", {"a", "<<", "=", "b"}},
        {"a>>=b>=c", {"a", ">>", "=", "b", ">=", "c"}},
        {"a!==b", {"a", "!=", "=", "b"}},
        {"a&&&b|||c", {"a", "&&", "&", "b", "||", "|", "c"}},
        {"+++---", {"++", "+", "--", "-", "<end>"}},
        {"%()*,/;[]^{}~", {"%", "(", ")", "*", ",", "/", ";", "[", "]", "^", "{", "}", "~", "<end>"}},
        {"a\tb\r\nc d", {"a", "b", "c", "d"}},
        {"abc\"de f\"g", {"abc\"de f\"", "g"}},
        {"\"a;b\"'c d'", {"\"a;b\"", "'c d'", "<end>"}},
        {"\"it's\" 'say \"x\"'", {"\"it's\"", "'say \"x\"'", "<end>"}},
        {"\"a\\\"b\"", {"\"a\\\"b\"", "<end>"}},
        {"\"a\tb\rc\nd\"", {"\"abcd\"", "<end>"}},
        {"x\\y", {"x\\y"}},
        {"\x82\xa0=1", {"\x82\xa0", "=", "1"}},
        {"   ", {"<end>"}},
    };
    for (const TokenCase& c : cases) EXPECT_EQ(tokens(c.text), c.tokens) << c.text;
}

// An unterminated string is no lexer error: its bytes arrive with the same status as an ordinary
// last word.
TEST_F(ReadToken, TheLastWordComesWithTheEnd) {
    TokenRead status = TOKEN_READY;
    EXPECT_EQ(tokens("a b", &status), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(status, TOKEN_TEXT_ENDED);
    EXPECT_EQ(tokens("x = \"open", &status), (std::vector<std::string>{"x", "=", "\"open"}));
    EXPECT_EQ(status, TOKEN_TEXT_ENDED);
}

// The word a consumes the line feed behind it, the string counts the one it drops from its text,
// and reading d first skips the one after the closing quote, which gives 2, 3 and 4.
TEST_F(ReadToken, CountsLineFeedsAsTheyAreConsumed) {
    scan("a\n\"b\nc\"\nd");
    char token[TOKEN_MAX + 1];
    read_token(token);
    EXPECT_EQ(current_line, 2) << "the line feed that ended the word is counted";
    read_token(token);
    EXPECT_STREQ(token, "\"bc\"");
    EXPECT_EQ(current_line, 3);
    read_token(token);
    EXPECT_EQ(current_line, 4);
}

// Quotes and backslashes count toward the limit. One quote, 253 letters and the closing quote make
// 255 bytes and pass; with 254 letters the same form has 256 and is refused.
TEST_F(ReadToken, TokenLengthLimitIs255Bytes) {
    char token[TOKEN_MAX + 1];
    const std::string word255(255, 'w');
    scan(word255 + ";");
    EXPECT_EQ(read_token(token), TOKEN_READY);
    EXPECT_EQ(std::string(token), word255);
    scan(word255);
    EXPECT_EQ(read_token(token), TOKEN_TEXT_ENDED);
    EXPECT_EQ(strlen(token), 255u);
    scan(word255 + "w");
    EXPECT_EQ(read_token(token), TOKEN_TOO_LONG);

    const std::string string255 = "\"" + std::string(253, 's') + "\"";
    scan(string255);
    EXPECT_EQ(read_token(token), TOKEN_READY);
    EXPECT_EQ(std::string(token), string255);
    scan("\"" + std::string(254, 's') + "\"");
    EXPECT_EQ(read_token(token), TOKEN_TOO_LONG) << "the closing quote is the 256th byte";
    scan("\"" + std::string(253, 's') + "\\n\"");
    EXPECT_EQ(read_token(token), TOKEN_TOO_LONG) << "the escaped byte is the 256th";
}

// The backslash has no byte after it to escape, so the lexer must check for the end of the text
// before it takes the next byte.
TEST_F(ReadToken, BackslashAtTheEndOfTheTextStaysInside) {
    char token[TOKEN_MAX + 1];
    scan("\"ab\\");
    EXPECT_EQ(read_token(token), TOKEN_TEXT_ENDED);
    EXPECT_STREQ(token, "\"ab\\");
}

}  // namespace
