// Tokenizing whole scripts: the classifier's choices, literals, declarations,
// every message with its line, and the code-word limit.
#include <fstream>
#include <algorithm>

#include "frontend_fixture.h"
#include "messages.h"
#include "vocabulary.h"

namespace {

class Tokenizer : public FrontEnd {
  protected:
    // A variable's code word is CODE_SYMBOL plus its index in the symbol table. The check does not
    // stop the test, so after a miss the returned value is meaningless.
    uint64_t var(const char* name) {
        int64_t i = find_symbol(name);
        EXPECT_NE(i, SYMBOL_NOT_FOUND) << name;
        return CODE_SYMBOL + (uint64_t)i;
    }
    // Finds a number literal's code word by searching the table for its value, so it can only be
    // used after the script has been tokenized.
    uint64_t number(uint32_t value) {
        for (uint64_t i = 0; i < symbol_count; i++) {
            const SymbolRecord& r = symbol_table[i];
            uint32_t v;
            // Literals have no name, which keeps declared ulong variables out of the search; their
            // storage may still be null and must not be read.
            if (r.name || r.type != TYPE_ULONG) continue;
            std::memcpy(&v, r.storage, 4);
            if (v == value) return CODE_SYMBOL + i;
        }
        ADD_FAILURE() << "no literal " << value;
        return 0;
    }
    // The text of the string literal `code`.
    std::string text_of(uint64_t code) {
        // These checks let the test run on, so a wrong code is reported but the record behind it
        // is still read.
        EXPECT_TRUE(is_symbol_code(code));
        const SymbolRecord& r = symbol_table[symbol_index(code)];
        EXPECT_EQ(r.type, TYPE_STRING);
        return (const char*)r.storage;
    }
};

// --- unary and binary, prefix and postfix -----------------------------------------

struct SignCase {
    std::string statement;  // after "long a; long x;"
    size_t index;           // of the mark in the statement's code words
    uint64_t code;
};

// The word before the mark decides. After a name, a constant, ) or ] a minus is binary, and after
// an operator or an opening parenthesis it negates. The keyword exit counts like a name, so "exit
// -1" subtracts while "exit(-1)" negates. In "x++ + 1" the + follows the step mark and is
// therefore the unary one.
TEST_F(Tokenizer, SignsAndStepsAreChosenByTheWordBefore) {
    const SignCase cases[] = {
        {"x = -1;", 2, OP_NEGATE},
        {"ltos(-1);", 2, OP_NEGATE},
        {"-1;", 0, OP_NEGATE},
        {"x = +1;", 2, OP_PLUS},
        {"a - 1;", 1, OP_SUB},
        {"a[1]-1;", 4, OP_SUB},
        {"(a)-1;", 3, OP_SUB},
        {"(a)+1;", 3, OP_ADD},
        {"TRUE - 1;", 1, OP_SUB},
        {"ltos - 1;", 1, OP_SUB},
        {"exit -1;", 1, OP_SUB},
        {"exit(-1);", 2, OP_NEGATE},
        {"x++ + 1;", 1, OP_POSTINC},
        {"x++ + 1;", 2, OP_PLUS},
        {"x-- - 1;", 2, OP_NEGATE},
        {"++x;", 0, OP_PREINC},
        {"--x;", 0, OP_PREDEC},
        {"x--;", 1, OP_POSTDEC},
        // Unlike + and -, ++ and -- after ) and ] are prefix marks.
        {"a[x]++;", 4, OP_PREINC},
        {"(x)--;", 3, OP_PREDEC},
        {"x = ++a;", 2, OP_PREINC},
    };
    for (const SignCase& c : cases) {
        // Each row declares a and x again, which would be refused as already defined if the
        // symbols of the previous row were still there.
        reset_front_end();
        ASSERT_TRUE(tokenize("long a; long x;" + c.statement)) << c.statement;
        std::vector<uint64_t> v = codes();
        ASSERT_LT(6 + c.index, v.size()) << c.statement;
        // "long a; long x;" makes six code words, so the statement's own words start at index 6.
        EXPECT_EQ(v[6 + c.index], c.code) << c.statement << " at " << c.index;
    }
}

// --- declarations and names -----------------------------------------------------

TEST_F(Tokenizer, DeclarationEntersVariablesOfItsType) {
    ASSERT_TRUE(tokenize("long a, b[3];\nstring s;\nb[1] = a;"));
    uint64_t a = var("a"), b = var("b"), s = var("s");
    EXPECT_EQ(codes(), (std::vector<uint64_t>{TYPE_LONG, a, OP_COMMA, b, OP_LBRACKET, number(3), OP_RBRACKET,
                                              OP_SEMICOLON, TYPE_STRING, s, OP_SEMICOLON, b, OP_LBRACKET, number(1),
                                              OP_RBRACKET, OP_ASSIGN, a, OP_SEMICOLON}));
    EXPECT_EQ(symbol_table[symbol_index(a)].type, TYPE_LONG);
    EXPECT_EQ(symbol_table[symbol_index(s)].type, TYPE_STRING);
    EXPECT_EQ(symbol_table[symbol_index(b)].storage, nullptr) << "storage comes when the declaration runs";
    EXPECT_TRUE(log().empty());
}

// The known n inside the brackets is a use and adds no third symbol. Directly after a comma the
// same situation is an error, as the row "long x, y,\n x;" of the error table shows.
TEST_F(Tokenizer, KnownNameInsideADeclarationStaysThatVariable) {
    ASSERT_TRUE(tokenize("ulong n; long b[n];"));
    EXPECT_EQ(symbol_count, 2u);
    EXPECT_EQ(codes()[6], var("n"));
}

// The size name m is unknown, so it is entered with the type of the declaration that is still
// open. The semicolon closes it and sets decl_type back to 0; otherwise later unknown names would
// be declared silently.
TEST_F(Tokenizer, UnknownNamesInADeclarationBecomeVariablesUpToTheSemicolon) {
    ASSERT_TRUE(tokenize("long b[m] ; "));
    EXPECT_EQ(symbol_table[symbol_index(var("m"))].type, TYPE_LONG);
    EXPECT_EQ(decl_type, 0u);
}

TEST_F(Tokenizer, KeywordsAreCaseSensitive) {
    ASSERT_TRUE(tokenize("if (TRUE) { exit; }"));
    EXPECT_EQ(codes(), (std::vector<uint64_t>{KW_IF, OP_LPAREN, CONST_TRUE, OP_RPAREN, OP_LBRACE, KW_EXIT, OP_SEMICOLON,
                                              OP_RBRACE}));
    // No reset is needed in between, since the first script declared nothing and tokenizing starts
    // the code stream over.
    ASSERT_TRUE(tokenize("long If; If = 1;"));
    EXPECT_EQ(codes()[1], var("If"));
}

// --- literals -------------------------------------------------------------------

TEST_F(Tokenizer, EqualLiteralsShareARecord) {
    // The two declarations take words 0 to 5 and each assignment four more, with its literal
    // third: 8, 12, 16, 20 and 24. The five symbols are s, n, "abc", the number 5 and the text
    // "5"; type is part of the comparison, so the last two stay apart.
    ASSERT_TRUE(tokenize("string s; long n; s = \"abc\"; s = \"abc\"; n = 5; n = 5; s = \"5\";"));
    std::vector<uint64_t> v = codes();
    EXPECT_EQ(v[8], v[12]) << "abc";
    EXPECT_EQ(v[16], v[20]) << "5";
    EXPECT_NE(v[24], v[16]) << "the text 5 and the number 5";
    EXPECT_EQ(symbol_count, 5u);
}

struct NumberCase {
    const char* token;
    uint32_t value;
};

// Base zero means that 0x selects hexadecimal and a leading 0 octal, so 010 is 8. Values too large
// are held at the maximum and do not wrap: 4294967296 gives 0xFFFFFFFF, not 0.
TEST_F(Tokenizer, NumbersAreReadAsUnsigned32BitWithBaseZero) {
    const NumberCase cases[] = {
        {"0", 0},
        {"42", 42},
        {"0x1F", 31},
        {"0X1f", 31},
        {"010", 8},
        {"00", 0},
        {"4294967295", 0xFFFFFFFFu},
        {"4294967296", 0xFFFFFFFFu},
        {"99999999999", 0xFFFFFFFFu},
        {"0xFFFFFFFFFFFFFFFFFF", 0xFFFFFFFFu},
    };
    for (const NumberCase& c : cases) {
        reset_front_end();
        ASSERT_TRUE(tokenize(std::string("ulong x; x = ") + c.token + ";")) << c.token;
        // In "ulong x; x = N;" the literal is the sixth code word, index 5.
        uint64_t code = codes()[5];
        const SymbolRecord& r = symbol_table[symbol_index(code)];
        uint32_t v;
        std::memcpy(&v, r.storage, 4);
        EXPECT_EQ(v, c.value) << c.token;
        EXPECT_EQ(r.type, TYPE_ULONG);
    }
}

struct StringCase {
    std::string literal;  // as written in the script
    std::string text;     // its value
};

// The lexer and the decoder see 0x5C differently. The lexer takes it for a backslash even as a
// trail byte, so without a further backslash it would escape the closing quote. The decoder keeps
// lead and trail byte together and then deals with the extra backslash.
TEST_F(Tokenizer, StringLiteralsAreDecoded) {
    const StringCase cases[] = {
        {"\"abc\"", "abc"},
        {"\"\"", ""},
        {"\"a\\tb\\nc\\rd\\be\\ff\"", "a\tb\nc\rd\be\ff"},
        {"\"a\tb\"", "ab"},              // a raw tab is lost
        {"\"two\nlines\"", "twolines"},  // and so is a line break
        {"\"\\q\\\\\\\"\"", "q\\\""},    // other escapes give the byte
        {"\"it's\"", "it's"},
        // A Shift-JIS character with trail byte 0x5C needs a backslash after it.
        {"\"\x95\x5c\\\"", "\x95\x5c"},
        {"\"\x95\x5c\\\x82\xa0\"", "\x95\x5c\x82\xa0"},
        // A lead byte takes the next byte with it unexamined.
        {"\"\x83\x5c\\n\"", "\x83\x5c\n"},
        {"\"\xe0\x40z\"", "\xe0\x40z"},
    };
    for (const StringCase& c : cases) {
        reset_front_end();
        ASSERT_TRUE(tokenize("string s; s = " + c.literal + ";")) << c.literal;
        EXPECT_EQ(text_of(codes()[5]), c.text) << c.literal;
    }
}

// Comment removal has to skip the escaped quote. If it ended the string there, the real closing
// quote would open a new string and the comment would be kept as script text.
TEST_F(Tokenizer, CommentAfterAStringWithAnEscapedQuoteIsRemoved) {
    ASSERT_TRUE(tokenize("string s; s = \"a\\\"b\"; // it's \"here\"\n"));
    EXPECT_EQ(text_of(codes()[5]), "a\"b");
    EXPECT_EQ(codes().size(), 7u);
}

// --- line numbers and the end of the text ---------------------------------------

TEST_F(Tokenizer, EntriesCarryTheLineAfterTheirTokenWasRead) {
    ASSERT_TRUE(tokenize("long x;\nx\n=\n1;\n"));
    // x: the line feed that ended it is counted; =: an operator ends at once.
    const int64_t lines[] = {1, 1, 1, 3, 3, 4, 4, 5};
    ASSERT_EQ(code_count, 7u);
    // The loop runs through code_count itself because the end-of-text entry carries a line as
    // well. The second x gets 3: one line feed is skipped before it and another ends it.
    for (uint64_t i = 0; i <= code_count; i++) EXPECT_EQ(code_stream[i].line, lines[i]) << i;
    EXPECT_EQ(code_stream[code_count].code, CODE_NONE);
}

TEST_F(Tokenizer, EmptyScriptHasNoCodeWords) {
    ASSERT_TRUE(tokenize(""));
    EXPECT_EQ(code_count, 0u);
    EXPECT_EQ(code_stream[0].code, CODE_NONE);
    // The carriage return, the line feeds and the removed comment all count as blanks, so the
    // result is the same as for no text at all.
    ASSERT_TRUE(tokenize(" \r\n// only a comment\n"));
    EXPECT_EQ(code_count, 0u);
}

// The last word arrives together with the end status, so the tokenizer must still enter it before
// it stops.
TEST_F(Tokenizer, LastWordWithoutAnythingAfterItIsKept) {
    ASSERT_TRUE(tokenize("long x; x = 1; exit"));
    EXPECT_EQ(code_count, 8u);
    EXPECT_EQ(code_stream[7].code, KW_EXIT);
    EXPECT_EQ(code_stream[8].code, CODE_NONE);
    reset_front_end();
    ASSERT_TRUE(tokenize("long x; x = 1"));
    EXPECT_EQ(codes().back(), number(1));
    // Tokenizing leaves the read position at the first code word, ready for whoever reads the
    // stream next.
    EXPECT_EQ(code_pos, 0u);
}

TEST_F(Tokenizer, AtMost32766CodeWords) {
    // Semicolons are the cheapest filler: one byte is one code word, and no symbol is entered, so
    // no other limit is met first.
    ASSERT_TRUE(tokenize(std::string(CODE_WORDS_MAX, ';')));
    EXPECT_EQ(code_count, CODE_WORDS_MAX);
    ASSERT_TRUE(tokenize(std::string(CODE_WORDS_MAX - 1, ';') + "TRUE"));
    EXPECT_EQ(code_count, CODE_WORDS_MAX);
    EXPECT_EQ(code_stream[CODE_WORDS_MAX - 1].code, CONST_TRUE);
    EXPECT_TRUE(log().empty());

    // The three texts pass the limit with an operator, with a word that arrives together with the
    // end of the text, and by more words than the stream array has entries.
    const std::string too_many[] = {std::string(CODE_WORDS_MAX + 1, ';'), std::string(CODE_WORDS_MAX, ';') + "TRUE",
                                    std::string(CODE_STREAM_SIZE + 10, ';')};
    for (const std::string& text : too_many) {
        testhost_clear_log();
        EXPECT_FALSE(tokenize(text)) << text.size();
        EXPECT_EQ(log(), std::vector<std::string>{log_line(1, "コード数が制限値を超えました。")});
    }
}

// --- messages ---------------------------------------------------------------------

struct ErrorCase {
    std::string script;
    int64_t line;
    std::string token;    // the bytes that take the place of %s
    std::string message;  // UTF-8
};

// The expected line: the message in Shift-JIS with the token's raw bytes.
std::string error_line(const ErrorCase& c) {
    // The message is converted first and the token put in afterwards, so the token's bytes reach
    // the line unchanged. Converting both together would treat a token such as the one with the
    // bytes EF BB BF as UTF-8 text.
    std::string line = log_line(c.line, c.message);
    size_t at = line.find("%s");
    if (at != std::string::npos) line.replace(at, 2, c.token);
    return line;
}

// Counting from 1000 gives each name the same four-digit ending, and so the same length, for up to
// 9000 names. With one declaration per line, the line of an error tells which one failed.
std::string repeat_declarations(int n, const std::string& name_prefix) {
    std::string s;
    for (int i = 0; i < n; i++) s += "long " + name_prefix + std::to_string(1000 + i) + ";\n";
    return s;
}

// Makes n + 1 symbols, the variable v and one record per number, since equal numbers would share a
// record.
std::string distinct_numbers(int n) {
    std::string s = "ulong v;";
    for (int i = 0; i < n; i++) s += "v=" + std::to_string(i) + ";";
    return s;
}

// In the last row v and the numbers 0 to 4094 take 4096 records, and v=4095 asks for one more.
// That script has 3 + 4096 * 4 = 16387 code words, well below the code limit, so the symbol table
// is what runs out.
TEST_F(Tokenizer, EachErrorIsOneLogLineWithTheTokensLine) {
    const std::string name251(251, 'n');
    const ErrorCase cases[] = {
        {"long x;\nlong x;", 2, "x", "%s 既に型定義されています。"},
        {"long x, y,\n x;", 2, "x", "%s 既に型定義されています。"},
        {"string x; long x;", 1, "x", "%s 既に型定義されています。"},
        {"long a$b;", 1, "a$b", "%s 使用禁止文字が使われています。"},
        {"long a;\n@a = 1;", 2, "@a", "%s 使用禁止文字が使われています。"},
        {"\xEF\xBB\xBFlong a;", 1, "\xEF\xBB\xBFlong", "%s 使用禁止文字が使われています。"},
        {"long x;\n\ny = 1;", 3, "y", "%s は未定義です。"},
        {"If (TRUE) {}", 1, "If", "%s は未定義です。"},
        {"long x; x = 08;", 1, "08", "%s 数値の記述に問題があります。"},
        {"long x; x =\n1.5;", 2, "1.5", "%s 数値の記述に問題があります。"},
        {"long x; x = 0x;", 1, "0x", "%s 数値の記述に問題があります。"},
        {"long x; x = 12ab;", 1, "12ab", "%s 数値の記述に問題があります。"},
        {"string c; c = 'a';", 1, "", "CHAR型は許可されていません。"},
        {"long " + std::string(256, 'v') + ";", 1, "", "トークンの長さが制限値を超えました。"},
        {"string s;\ns = \"" + std::string(255, 'x') + "\";", 2, "", "トークンの長さが制限値を超えました。"},
        {"exit\n" + std::string(300, '9'), 2, "", "トークンの長さが制限値を超えました。"},
        {distinct_numbers(4095) + "v=4095;", 1, "", "ヒープ領域が一杯です。(#2)"},
    };
    for (const ErrorCase& c : cases) {
        reset_front_end();
        testhost_clear_log();
        EXPECT_FALSE(tokenize(c.script)) << c.script.substr(0, 40);
        EXPECT_EQ(log(), std::vector<std::string>{error_line(c)}) << c.script.substr(0, 40);
    }
}

TEST_F(Tokenizer, FullNamePoolIsReported) {
    // 64 names of 251 bytes (plus 4 digits and NUL: 256 bytes each) fill the
    // 16,384-byte pool; the 64th does not fit.
    std::string script = repeat_declarations(64, std::string(251, 'n'));
    EXPECT_FALSE(tokenize(script));
    // 63 names use 16,128 bytes and leave exactly 256, just what the 64th needs, yet it is
    // refused: the pool may not be filled to its last byte.
    EXPECT_EQ(symbol_count, 63u);
    EXPECT_EQ(log(), std::vector<std::string>{log_line(64, "ヒープ領域が一杯です。(#1)")});
}

TEST_F(Tokenizer, FirstErrorStopsTokenizing) {
    EXPECT_FALSE(tokenize("a = 1; b = 2;"));
    EXPECT_EQ(log().size(), 1u);
    // The undefined a comes first, so not even the literal 1 is entered.
    EXPECT_EQ(symbol_count, 0u) << "nothing after the error was read";
}

// --- going on past a refused token ------------------------------------------------

// Stands in TRUE for a name beginning with z and leaves every other refused
// token out, noting each token it was handed.
std::vector<std::string> refused_tokens;
// The return value is the code word to enter in the token's place, and CODE_NONE means enter
// nothing. The token is copied into the list, so the notes do not depend on the lexer's buffer.
uint64_t true_for_z(const char* token) {
    refused_tokens.push_back(token);
    return token[0] == 'z' ? CONST_TRUE : CODE_NONE;
}

// Passing the callback turns refusals into something tokenizing survives; the plain tokenize() of
// the base stops at the first one.
class GoingOn : public Tokenizer {
  protected:
    bool tokenize_on(const std::string& text) {
        refused_tokens.clear();
        return load(text) && tokenize_script(true_for_z) == 1;
    }
};

TEST_F(GoingOn, TheStandInTakesTheTokensPlaceAndALeftOutTokenNone) {
    ASSERT_TRUE(tokenize_on("long a;\na = zz - 1;\n@ -2;\nexit a"));
    EXPECT_EQ(refused_tokens, (std::vector<std::string>{"zz", "@"}));
    EXPECT_EQ(log(), (std::vector<std::string>{log_line(2, "zz は未定義です。"), log_line(3, "@ 使用禁止文字が使われています。")}));
    // The `-` after the stand-in is read after TRUE, so it is binary.
    const std::vector<uint64_t> expected = {TYPE_LONG, var("a"), OP_SEMICOLON, var("a"),    OP_ASSIGN, CONST_TRUE,
                                            OP_SUB,    number(1), OP_SEMICOLON, OP_NEGATE, number(2), OP_SEMICOLON,
                                            KW_EXIT,   var("a")};
    EXPECT_EQ(codes(), expected);
    EXPECT_EQ(code_stream[5].line, 2);
    EXPECT_EQ(code_stream[code_count].code, CODE_NONE);
    EXPECT_EQ(code_stream[code_count].line, 4);
    EXPECT_EQ(code_pos, 0u);
}

TEST_F(GoingOn, StandInsCountTowardTheLimitAndTooLongOrTooManyStillEndIt) {
    ASSERT_TRUE(tokenize_on(std::string(CODE_WORDS_MAX - 1, ';') + " zz"));
    EXPECT_EQ(code_count, CODE_WORDS_MAX);
    EXPECT_EQ(code_stream[CODE_WORDS_MAX - 1].code, CONST_TRUE);
    // Here the stream is already full, but the @ is left out and needs no entry, so the script
    // still passes.
    ASSERT_TRUE(tokenize_on(std::string(CODE_WORDS_MAX, ';') + " @\n"));
    EXPECT_EQ(code_count, CODE_WORDS_MAX);

    // The refusal is logged as it is met; the word past the last entry ends
    // tokenizing before the token after it is read.
    const std::string undefined = "zz は未定義です。", too_many = "コード数が制限値を超えました。";
    struct Ending {
        std::string script;
        std::vector<std::string> messages;  // UTF-8, all on line 1
    };
    const Ending endings[] = {
        {std::string(CODE_WORDS_MAX, ';') + " zz", {undefined, too_many}},
        {std::string(CODE_STREAM_SIZE, ';') + " zz", {too_many}},
        {"zz " + std::string(300, 'x'), {undefined, "トークンの長さが制限値を超えました。"}},
    };
    for (const Ending& e : endings) {
        testhost_clear_log();
        EXPECT_FALSE(tokenize_on(e.script)) << e.script.size();
        std::vector<std::string> expected;
        for (const std::string& m : e.messages) expected.push_back(log_line(1, m));
        EXPECT_EQ(log(), expected) << e.script.size();
    }
}

// The message table holds the same bytes as the texts converted here.
TEST(Messages, TableMatchesTheTextsInShiftJis) {
    // Texts with %s are compared as unfilled patterns, since message() returns the table entry
    // itself.
    const std::pair<MessageId, const char*> texts[] = {
        {MSG_NAME_POOL_FULL, "ヒープ領域が一杯です。(#1)"},
        {MSG_SYMBOL_TABLE_FULL, "ヒープ領域が一杯です。(#2)"},
        {MSG_VALUE_HEAP_FULL, "ヒープ領域が一杯です。(#3)"},
        {MSG_DECLARE_HEAP_FULL, "ヒープ領域が一杯のため型宣言できません。"},
        {MSG_BAD_COMMENT, "コメントの記述に問題があります。"},
        {MSG_TOKEN_TOO_LONG, "トークンの長さが制限値を超えました。"},
        {MSG_TOO_MANY_CODES, "コード数が制限値を超えました。"},
        {MSG_CHAR_TYPE, "CHAR型は許可されていません。"},
        {MSG_ALREADY_DEFINED, "%s 既に型定義されています。"},
        {MSG_FORBIDDEN_CHAR, "%s 使用禁止文字が使われています。"},
        {MSG_UNDEFINED, "%s は未定義です。"},
        {MSG_BAD_NUMBER, "%s 数値の記述に問題があります。"},
        {MSG_ARG_TYPE, "引数の型が異なります。"},
        {MSG_FATAL_SYNTAX, "スクリプトの文法に問題があります。\nエラーログを参照してください。"},
        {MSG_CAPTION_LOAD, "スクリプトロードエラー"},
    };
    for (const auto& t : texts) EXPECT_EQ(std::string(message(t.first)), cp932(t.second)) << t.second;
}

// Every entry of the table, in order, is its line of messages.txt (with \n
// as a line break) in Shift-JIS.
TEST(Messages, EveryTextOfTheListIsInTheTable) {
    std::ifstream list(VX_MESSAGES_TXT);
    ASSERT_TRUE(list) << VX_MESSAGES_TXT;
    // The position in the list is the identifier, so the lines of the list must stand in the order
    // of MessageId. Blank lines and lines beginning with # use up no number.
    int id = 0;
    for (std::string line; std::getline(list, line);) {
        if (line.empty() || line[0] == '#') continue;
        // Only what follows the first tab is compared; the part before it is not checked against
        // the identifier.
        size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        std::string text = line.substr(tab + 1);
        for (size_t at; (at = text.find("\\n")) != std::string::npos;) text.replace(at, 2, "\n");
        // Stops before message() is asked for an entry beyond the table when the list has too many
        // lines.
        ASSERT_LT(id, (int)MSG_COUNT) << line;
        EXPECT_EQ(std::string(message((MessageId)id)), cp932(text)) << line;
        id++;
    }
    // Catches the opposite case, a table with more entries than the list has lines.
    EXPECT_EQ(id, (int)MSG_COUNT);
}

}  // namespace
