// Script literals read back through the runner's own comment removal, lexer
// and literal decoder: each text's literal tokenises to exactly that text.
#include "script_literal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "codestream.h"
#include "testhost.h"
#include "tokenizer.h"

namespace {

// The value of the string literal assigned in `string s; s = LITERAL;`, or
// "<refused>" when the script does not tokenise.
std::string read_back(const std::string& literal) {
    reset_front_end();
    testhost_reset();
    current_line = 1;
    std::string script = "string s; s = " + literal + "; // \"a comment\" after it\n";
    std::unique_ptr<char[]> text(new char[script.size()]);
    std::memcpy(text.get(), script.data(), script.size());
    set_script_text(text.get(), script.size());
    if (strip_comments() != 1 || tokenize_script() != 1 || code_count != 7) return "<refused>";
    uint64_t code = code_stream[5].code;
    if (!is_symbol_code(code)) return "<refused>";
    const SymbolRecord& r = symbol_table[symbol_index(code)];
    if (r.type != TYPE_STRING) return "<refused>";
    return reinterpret_cast<const char*>(r.storage);
}

struct LiteralCase {
    const char* name;
    std::string text;
    std::string literal;  // empty: the text has no literal
};

// 表 is 0x95 0x5C and ソ 0x83 0x5C: trail bytes that look like a backslash.
const LiteralCase CASES[] = {
    {"plain", "abc", "\"abc\""},
    {"empty", "", "\"\""},
    {"quote", "say \"hi\"", "\"say \\\"hi\\\"\""},
    {"backslash", "C:\\dir\\", "\"C:\\\\dir\\\\\""},
    {"line breaks and tab", "a\tb\r\nc", "\"a\\tb\\r\\nc\""},
    {"backspace and form feed", "\b\f", "\"\\b\\f\""},
    {"apostrophe and comment marks", "it's // not /* a */ comment", "\"it's // not /* a */ comment\""},
    {"0x5C trail at the end", "\x95\x5c", "\"\x95\x5c\\\""},
    {"0x5C trail inside", "\x95\x5c" "a", "\"\x95\x5c" "a\""},
    {"0x5C trail twice at the end", "\x95\x5c\x83\x5c", "\"\x95\x5c\x83\x5c\\\""},
    {"0x5C trail before a quote", "\x95\x5c\"", "\"\x95\x5c\"\""},
    {"0x5C trail before a backslash", "\x95\x5c\\", "\"\x95\x5c\\\\\\\""},
    {"0x5C trail before a tab", "\x95\x5c\t", "\"\x95\x5c\\t\""},
    {"0x5C trail before a letter n", "\x95\x5cn", "\"\x95\x5cn\""},
    {"ordinary double-byte character", "\x82\xa0\x8d\x5c\x95\xb6", "\"\x82\xa0\x8d\x5c\x95\xb6\""},
    {"half-width katakana", "\xb1\xb2", "\"\xb1\xb2\""},
    // 0xF0 is no lead byte to the decoder: its 0x5C is a backslash there.
    {"user-defined lead byte", "\xf0\x5c", "\"\xf0\\\\\""},
    {"lone lead byte at the end", "a\x95", "\"a\x95\""},
    {"lead byte before a quote", "\x95\"", ""},
    {"lead byte before a line feed", "\x95\n", ""},
};

TEST(ScriptLiteral, WrittenAsTheTokenizerReadsThem) {
    for (const LiteralCase& c : CASES) {
        std::string literal;
        bool written = script_literal(c.text, &literal);
        if (c.literal.empty()) {
            EXPECT_FALSE(written) << c.name;
            continue;
        }
        ASSERT_TRUE(written) << c.name;
        EXPECT_EQ(literal, c.literal) << c.name;
        EXPECT_EQ(read_back(literal), c.text) << c.name;
    }
}

TEST(ScriptLiteral, NulByteHasNoLiteral) {
    std::string literal;
    EXPECT_FALSE(script_literal(std::string("a\0b", 3), &literal));
}

// Every text of four bytes from an alphabet of the bytes that matter reads
// back as itself, or is refused only where a lead byte precedes a quote or a
// line break.
TEST(ScriptLiteral, EveryShortTextReadsBack) {
    const char alphabet[] = {'a', '\\', '"', '\t', 'n', '\x95', '\x5c', '\x82', '\xa0', '\xf0'};
    const size_t n = sizeof alphabet;
    for (size_t code = 0; code < n * n * n * n; code++) {
        std::string text;
        for (size_t k = 0, c = code; k < 4; k++, c /= n) text += alphabet[c % n];
        std::string literal;
        if (!script_literal(text, &literal)) {
            bool lead_before_unreadable = false;
            for (size_t i = 0; i + 1 < text.size(); i++) {
                unsigned char b = text[i];
                bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF);
                if (lead && (text[i + 1] == '"' || text[i + 1] == '\t')) lead_before_unreadable = true;
                if (lead) i++;
            }
            EXPECT_TRUE(lead_before_unreadable) << "refused: " << ::testing::PrintToString(text);
            continue;
        }
        ASSERT_EQ(read_back(literal), text) << ::testing::PrintToString(literal);
    }
}

TEST(ScriptLiteral, PrefixFitsOneTokenOnACharacterBoundary) {
    std::string kanji;
    for (int i = 0; i < 200; i++) kanji += "\x95\x5c";  // 400 bytes
    size_t fits = literal_prefix_length(kanji, TOKEN_MAX);
    EXPECT_EQ(fits % 2, 0u);
    std::string literal;
    ASSERT_TRUE(script_literal(kanji.substr(0, fits), &literal));
    EXPECT_LE(literal.size(), TOKEN_MAX);
    ASSERT_TRUE(script_literal(kanji.substr(0, fits + 2), &literal));
    EXPECT_GT(literal.size(), TOKEN_MAX);
    ASSERT_TRUE(script_literal(kanji.substr(0, fits), &literal));
    EXPECT_EQ(read_back(literal), kanji.substr(0, fits));

    EXPECT_EQ(literal_prefix_length("short", TOKEN_MAX), 5u);
    EXPECT_EQ(literal_prefix_length("\x95\"", TOKEN_MAX), 0u);
}

}  // namespace
