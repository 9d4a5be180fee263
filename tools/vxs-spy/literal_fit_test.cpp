// The cut of a text whose literal would be longer than one token: on a
// character boundary, as long as fits, and read back by the tokenizer.
#include "literal_fit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "codestream.h"
#include "testhost.h"
#include "tokenizer.h"

namespace {

// The value of the literal in `string s; s = LITERAL;`, or "<refused>".
std::string read_back(const std::string& literal) {
    reset_front_end();
    testhost_reset();
    current_line = 1;
    std::string script = "string s; s = " + literal + ";";
    std::unique_ptr<char[]> text(new char[script.size()]);
    std::memcpy(text.get(), script.data(), script.size());
    set_script_text(text.get(), script.size());
    if (strip_comments() != 1 || tokenize_script() != 1 || code_count != 7) return "<refused>";
    uint64_t code = code_stream[5].code;
    if (!is_symbol_code(code) || symbol_table[symbol_index(code)].type != TYPE_STRING) return "<refused>";
    return reinterpret_cast<const char*>(symbol_table[symbol_index(code)].storage);
}

struct FitCase {
    const char* name;
    std::string text;
    size_t fits;  // bytes kept within TOKEN_MAX
};

std::string repeated(const char* unit, int times) {
    std::string s;
    for (int i = 0; i < times; i++) s += unit;
    return s;
}

TEST(LiteralFit, ACutKeepsWholeCharactersAndFitsOneToken) {
    const FitCase cases[] = {
        {"short text", "short", 5},
        {"253 plain bytes fit with the quotes", repeated("a", 253), 253},
        {"254 do not", repeated("a", 254), 253},
        // 表 (0x95 0x5C) is copied as it is: 126 of them and the closing
        // backslash make 255 bytes with the quotes.
        {"a 0x5C trail byte last takes a backslash", repeated("\x95\x5c", 200), 252},
        // Each quote takes a backslash: 126 quotes are 252 bytes, 254 with
        // the quotes; the next does not fit.
        {"escapes count", repeated("\"", 200), 126},
        {"a double-byte character is not split", "a" + repeated("\x82\xa0", 200), 253},
    };
    for (const FitCase& c : cases) {
        size_t fits = literal_prefix_length(c.text, TOKEN_MAX);
        EXPECT_EQ(fits, c.fits) << c.name;
        std::string literal = literal_of(c.text.substr(0, fits));
        EXPECT_LE(literal.size(), TOKEN_MAX) << c.name;
        EXPECT_EQ(read_back(literal), c.text.substr(0, fits)) << c.name;
    }
}

TEST(LiteralFit, ACharacterCutNeverSplitsADoubleByteCharacter) {
    const std::string text = "ab\x95\x5c\x82\xa0" "c";  // a b 表 あ c
    const size_t wanted[] = {0, 1, 2, 2, 4, 4, 6, 7, 7};
    for (size_t max = 0; max < sizeof wanted / sizeof wanted[0]; max++)
        EXPECT_EQ(character_prefix_length(text, max), wanted[max]) << max;
}

}  // namespace
