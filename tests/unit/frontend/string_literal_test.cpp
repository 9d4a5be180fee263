// Texts written as string literals: the literal's exact form for the cases a
// reader meets, and for every short text over the bytes that matter to the
// two readers, the real comment removal and tokenizer read the literal back
// as exactly the text.
#include <string>
#include <vector>

#include "frontend_fixture.h"
#include "string_literal.h"

namespace {

std::string literal_of(const std::string& text) {
    char out[1024];
    size_t n = write_string_literal(out, sizeof out, text.c_str());
    EXPECT_LT(n, sizeof out);
    EXPECT_EQ(strlen(out), n);
    return out;
}

class StringLiteral : public FrontEnd {
  protected:
    // The text the tokenizer reads from `literal`, or "<no literal>".
    std::string read_back(const std::string& literal) {
        reset_front_end();
        testhost_clear_log();
        if (!tokenize("string s; s = " + literal + ";") || code_count != 7) return "<no literal>";
        uint64_t code = code_stream[5].code;
        if (!is_symbol_code(code)) return "<no literal>";
        const SymbolRecord& r = symbol_table[symbol_index(code)];
        if (r.type != TYPE_STRING) return "<no literal>";
        return (const char*)r.storage;
    }
};

struct LiteralCase {
    const char* text;
    const char* literal;
};

TEST_F(StringLiteral, CasesAreWrittenAsTheLanguageNeeds) {
    const LiteralCase cases[] = {
        {"", "\"\""},
        {"Setup", "\"Setup\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\temp\\", "\"C:\\\\temp\\\\\""},
        {"a\tb\nc\rd\be\ff", "\"a\\tb\\nc\\rd\\be\\ff\""},
        {"it's /* not */ // a comment", "\"it's /* not */ // a comment\""},
        // 表 ends in the byte 0x5C: at the end of the text it needs one more
        // backslash, before a quote that quote goes bare, before a backslash
        // or a letter as usual.
        {"\x95\x5c", "\"\x95\x5c\\\""},
        {"\x95\x5c\"", "\"\x95\x5c\"\""},
        {"\x95\x5c\\", "\"\x95\x5c\\\\\\\""},
        {"\x95\x5c\x8e\xa6", "\"\x95\x5c\x8e\xa6\""},
        {"\x95\x5c\n", "\"\x95\x5c\\n\""},
        // A lead byte without a trail the lexer keeps is written escaped.
        {"\x82", "\"\\\x82\""},
        {"\x82\"", "\"\\\x82\\\"\""},
        {"\x82\t", "\"\\\x82\\t\""},
        // Bytes the decoder does not take for lead bytes stand alone.
        {"\xf0\x5c", "\"\xf0\\\\\""},
        {"\xb1\xb2", "\"\xb1\xb2\""},
    };
    for (const LiteralCase& c : cases) {
        EXPECT_EQ(literal_of(c.text), c.literal) << c.text;
        EXPECT_EQ(read_back(c.literal), c.text) << c.literal;
    }
}

TEST_F(StringLiteral, EveryShortTextReadsBack) {
    // Each byte that one of the readers treats specially, and plain ones.
    const std::string alphabet = std::string("a\"\\'/*\t\n\r\b\f\x7f", 12) + "\x81\x95\x82\xa0\xe0\xef\xf0\xfc";
    std::vector<std::string> texts = {""};
    for (size_t length = 1, begin = 0; length <= 3; length++) {
        size_t end = texts.size();
        for (size_t i = begin; i < end; i++)
            for (char c : alphabet) texts.push_back(texts[i] + c);
        begin = end;
    }
    int failures = 0;
    for (const std::string& text : texts) {
        std::string literal = literal_of(text);
        if (read_back(literal) != text && failures++ < 10) ADD_FAILURE() << "literal " << literal;
    }
    EXPECT_EQ(failures, 0);
}

TEST_F(StringLiteral, ALiteralThatDoesNotFitIsCutAndMeasured) {
    char out[6];
    EXPECT_EQ(write_string_literal(out, sizeof out, "abcdefgh"), 10u);
    EXPECT_STREQ(out, "\"abcd");
    EXPECT_EQ(write_string_literal(nullptr, 0, "a\"b"), 6u);
}

}  // namespace
