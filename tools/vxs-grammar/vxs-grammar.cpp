// Prints the editor grammars of the script language from the front end's own
// vocabulary tables, so that editors never drift from the language:
//   vxs-grammar textmate   the TextMate grammar (editors/vxs.tmLanguage.json)
//   vxs-grammar vim        the Vim syntax file (editors/vxs.vim)
//   vxs-grammar words      every vocabulary word as "kind<TAB>word<TAB>code word", then
//                          the characters the lexer reads as escapes (for tests)
//   vxs-grammar tokens     the tokens the front end's lexer reads from the script on
//                          standard input, one a line (for tests)
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tokenizer.h"
#include "vocabulary.h"

namespace {

struct WordLists {
    std::vector<std::string> types, statements, builtins, booleans, constants, virtual_keys;
};

// One row per kind of word: the list it goes to and the name the word list prints.
struct KindRow {
    const char* name;
    std::vector<std::string> WordLists::*list;
};

const KindRow kind_rows[] = {
    {"type", &WordLists::types},       {"statement", &WordLists::statements}, {"builtin", &WordLists::builtins},
    {"boolean", &WordLists::booleans}, {"constant", &WordLists::constants},   {"virtual-key", &WordLists::virtual_keys},
};

void collect_word(const char* name, VocabularyKind kind, uint64_t code, void* context) {
    WordLists& lists = *static_cast<WordLists*>(context);
    switch (kind) {
        case VOCAB_TYPE: lists.types.push_back(name); break;
        case VOCAB_STATEMENT: lists.statements.push_back(name); break;
        case VOCAB_BUILTIN: lists.builtins.push_back(name); break;
        case VOCAB_CONSTANT:
            (code == CONST_TRUE || code == CONST_FALSE ? lists.booleans : lists.constants).push_back(name);
            break;
        case VOCAB_VIRTUAL_KEY: lists.virtual_keys.push_back(name); break;
    }
}

WordLists vocabulary_words() {
    WordLists lists;
    visit_vocabulary(collect_word, &lists);
    return lists;
}

// The Shift-JIS characters whose second byte is 0x5C. The lexer does not know
// double-byte characters, so such a byte escapes the byte after it inside a
// string, as a backslash would; the grammars must do the same. Characters of
// the user-defined area (lead bytes 0xF0 to 0xF9) are left out: they have no
// glyph an editor could show. Returned as Unicode code points in the order
// of their lead bytes; empty when the conversion is not available.
std::vector<unsigned> trail_backslash_characters() {
    std::vector<unsigned> points;
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == (iconv_t)-1) return points;
    for (unsigned lead = 0x81; lead <= 0xFC; lead++) {
        if ((lead > 0x9F && lead < 0xE0) || (lead >= 0xF0 && lead <= 0xF9)) continue;
        char in[2] = {char(lead), 0x5C};
        unsigned char out[8];
        char* in_p = in;
        char* out_p = reinterpret_cast<char*>(out);
        size_t in_left = 2, out_left = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == (size_t)-1 || out_left != sizeof out - 4) continue;
        points.push_back(out[0] | out[1] << 8 | out[2] << 16 | unsigned(out[3]) << 24);
    }
    iconv_close(cd);
    return points;
}

std::string hex4(unsigned point) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04x", point);
    return buf;
}

std::string joined(const std::vector<std::string>& words, const char* separator) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : separator) + w;
    return out;
}

// --- TextMate ---------------------------------------------------------------

// A word is a token only when it is the whole token: the lexer ends a word at
// whitespace and operator bytes, and a quote continues it.
const char TOKEN_BYTES_END[] = R"( \t\r\n%()*,/;\[\]^{}~!=&+\-|<>)";
std::string before_token() {
    return std::string("(?<![^") + TOKEN_BYTES_END + "\"'])";
}
std::string after_token() {
    return std::string("(?![^") + TOKEN_BYTES_END + "])";
}

// A JSON string (the grammar is UTF-8 text; no control characters occur).
std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// UTF-8 of a character of the Basic Multilingual Plane.
std::string utf8(unsigned point) {
    std::string out;
    if (point < 0x800) {
        out += char(0xC0 | point >> 6);
        out += char(0x80 | (point & 0x3F));
        return out;
    }
    out += char(0xE0 | point >> 12);
    out += char(0x80 | (point >> 6 & 0x3F));
    out += char(0x80 | (point & 0x3F));
    return out;
}

std::string words_pattern(const std::vector<std::string>& words) {
    return before_token() + "(?:" + joined(words, "|") + ")" + after_token();
}

void print_match(const char* indent, const char* scope, const std::string& pattern, bool last) {
    std::printf("%s{ \"name\": \"%s\", \"match\": %s }%s\n", indent, scope, json_string(pattern).c_str(),
                last ? "" : ",");
}

// The operators, longest first where one begins another: the lexer splits
// longer runs from the left ("<<=" is "<<" then "="), and the earliest match
// wins in a TextMate grammar.
struct OperatorRow {
    const char* scope;
    const char* pattern;
};

const OperatorRow operator_rows[] = {
    {"keyword.operator.comparison.vxs", "==|!=|<=|>="}, {"keyword.operator.bitwise.shift.vxs", "<<|>>"},
    {"keyword.operator.logical.vxs", R"(&&|\|\||!)"},   {"keyword.operator.increment.vxs", R"(\+\+|--)"},
    {"keyword.operator.comparison.vxs", "<|>"},         {"keyword.operator.assignment.vxs", "="},
    {"keyword.operator.bitwise.vxs", "[&|^~]"},         {"keyword.operator.arithmetic.vxs", "[-+*/%]"},
    {"punctuation.terminator.statement.vxs", ";"},      {"punctuation.separator.comma.vxs", ","},
};

void print_textmate() {
    WordLists words = vocabulary_words();
    std::string trail_class = "[";
    for (unsigned point : trail_backslash_characters()) trail_class += utf8(point);
    trail_class += "]";
    const char* I = "        ";

    std::printf("{\n");
    std::printf(
        "  \"comment\": \"Generated by tools/vxs-grammar from the vocabulary tables of the runner's front end; do not "
        "edit.\",\n");
    std::printf("  \"name\": \"vxs\",\n  \"scopeName\": \"source.vxs\",\n  \"fileTypes\": [\"vxs\"],\n");
    std::printf("  \"patterns\": [\n");
    const char* includes[] = {"comments", "strings", "vocabulary", "numbers", "operators"};
    for (size_t i = 0; i < 5; i++) std::printf("    { \"include\": \"#%s\" }%s\n", includes[i], i < 4 ? "," : "");
    std::printf("  ],\n  \"repository\": {\n");

    std::printf("    \"comments\": {\n      \"patterns\": [\n");
    std::printf("%s{ \"name\": \"comment.block.vxs\", \"begin\": \"/\\\\*\", \"end\": \"\\\\*/\" },\n", I);
    std::printf("%s{ \"name\": \"comment.line.double-slash.vxs\", \"match\": \"//.*\" },\n", I);
    print_match(I, "invalid.illegal.comment-end.vxs", "\\*/", true);
    std::printf("      ]\n    },\n");

    // Strings run over lines; a backslash, or a character ending in byte 0x5C,
    // takes the character after it, so that an escaped quote does not end it.
    std::printf("    \"strings\": {\n      \"patterns\": [\n");
    std::printf("%s{\n%s  \"name\": \"string.quoted.double.vxs\", \"begin\": \"\\\"\", \"end\": \"\\\"\",\n", I, I);
    std::printf("%s  \"patterns\": [\n", I);
    std::printf("%s    { \"name\": \"constant.character.escape.vxs\", \"match\": %s },\n", I,
                json_string(R"(\\[nrtbf"\\])").c_str());
    std::printf("%s    { \"match\": %s }\n", I, json_string("\\\\?" + trail_class + ".").c_str());
    std::printf("%s  ]\n%s},\n", I, I);
    // Apostrophe strings are refused by the lexer but still quote comment marks.
    std::printf("%s{\n%s  \"name\": \"invalid.illegal.apostrophe-string.vxs\", \"begin\": \"'\", \"end\": \"'\",\n", I,
                I);
    std::printf("%s  \"patterns\": [ { \"match\": %s } ]\n", I, json_string(R"(\\.|)" + trail_class + ".").c_str());
    std::printf("%s}\n      ]\n    },\n", I);

    std::printf("    \"vocabulary\": {\n      \"patterns\": [\n");
    print_match(I, "storage.type.vxs", words_pattern(words.types), false);
    print_match(I, "keyword.control.vxs", words_pattern(words.statements), false);
    print_match(I, "support.function.builtin.vxs", words_pattern(words.builtins), false);
    print_match(I, "constant.language.boolean.vxs", words_pattern(words.booleans), false);
    print_match(I, "support.constant.vxs", words_pattern(words.constants), false);
    print_match(I, "support.constant.virtual-key.vxs", words_pattern(words.virtual_keys), true);
    std::printf("      ]\n    },\n");

    // strtoul with base 0; any other token that begins with a digit is refused.
    std::printf("    \"numbers\": {\n      \"patterns\": [\n");
    print_match(I, "constant.numeric.hex.vxs", before_token() + "0[xX][0-9A-Fa-f]+" + after_token(), false);
    print_match(I, "constant.numeric.octal.vxs", before_token() + "0[0-7]*" + after_token(), false);
    print_match(I, "constant.numeric.decimal.vxs", before_token() + "[1-9][0-9]*" + after_token(), false);
    print_match(I, "invalid.illegal.numeric.vxs", before_token() + "[0-9][^" + TOKEN_BYTES_END + "\"']*", true);
    std::printf("      ]\n    },\n");

    std::printf("    \"operators\": {\n      \"patterns\": [\n");
    const size_t operator_count = sizeof operator_rows / sizeof operator_rows[0];
    for (size_t i = 0; i < operator_count; i++)
        print_match(I, operator_rows[i].scope, operator_rows[i].pattern, i + 1 == operator_count);
    std::printf("      ]\n    }\n  }\n}\n");
}

// --- Vim --------------------------------------------------------------------

// Vim's collections are written [...] with the token-ending bytes of the lexer.
const char VIM_TOKEN_BYTES_END[] = R"( \t%()*,/;[\]^{}~!=&+\-|<>)";

// Vim's keyword characters as the lexer's word bytes: every printable byte
// but the operators and the quotes (written by number: ',' and '^' would be
// read as list syntax).
std::string vim_keyword_bytes() {
    std::string out = "33-255";
    for (const char* c = "!\"%&'()*+,-/;<=>[]^{|}~"; *c; c++) out += ",^" + std::to_string(int(*c));
    return out;
}

void print_vim_keywords(const char* group, const std::vector<std::string>& words) {
    const size_t per_line = 6;
    for (size_t i = 0; i < words.size(); i += per_line) {
        std::printf("syn keyword %s", group);
        for (size_t j = i; j < words.size() && j < i + per_line; j++) std::printf(" %s", words[j].c_str());
        std::printf("\n");
    }
}

void print_vim() {
    WordLists words = vocabulary_words();
    std::string trail_class = "[";
    for (unsigned point : trail_backslash_characters()) trail_class += "\\u" + hex4(point);
    trail_class += "]";
    std::string before = std::string("\\%(^\\|[") + VIM_TOKEN_BYTES_END + "\"']\\)\\@1<=";
    std::string after = std::string("\\%([") + VIM_TOKEN_BYTES_END + "]\\|$\\)\\@=";

    std::printf("\" Vim syntax file for vxs scripts.\n");
    std::printf(
        "\" Generated by tools/vxs-grammar from the vocabulary tables of the runner's front end; do not edit.\n");
    std::printf("if exists(\"b:current_syntax\")\n  finish\nendif\n");
    std::printf("let s:cpo_save = &cpo\nset cpo&vim\n\n");
    std::printf("syn case match\nsyn iskeyword %s\n\n", vim_keyword_bytes().c_str());
    print_vim_keywords("vxsType", words.types);
    print_vim_keywords("vxsStatement", words.statements);
    print_vim_keywords("vxsBuiltin", words.builtins);
    print_vim_keywords("vxsBoolean", words.booleans);
    print_vim_keywords("vxsConstant", words.constants);
    print_vim_keywords("vxsVirtualKey", words.virtual_keys);

    std::printf("\nsyn match vxsOperator \"[-+*/%%=!<>&|^~]\"\n");
    // Later items win at the same position: a valid number over the error, the
    // comments over the operator "/".
    std::printf("syn match vxsNumberError #%s\\d[^%s\"']*#\n", before.c_str(), VIM_TOKEN_BYTES_END);
    std::printf("syn match vxsNumber #%s\\%%(0[xX]\\x\\+\\|0\\o*\\|[1-9]\\d*\\)%s#\n", before.c_str(), after.c_str());
    // A contained item, not only a skip: a contained escape would otherwise
    // start on the backslash and take the closing quote.
    std::printf("\nsyn match vxsEscape contained +\\\\[nrtbf\"\\\\]+\n");
    std::printf("syn match vxsTrailPair contained transparent contains=NONE +%s.+\n", trail_class.c_str());
    std::printf(
        "syn region vxsString start=+\"+ skip=+\\\\\\\\\\|\\\\\"\\|%s.+ end=+\"+ contains=vxsEscape,vxsTrailPair\n",
        trail_class.c_str());
    std::printf("syn region vxsApostropheError start=+'+ skip=+\\\\.\\|%s.+ end=+'+\n", trail_class.c_str());
    std::printf("syn match vxsCommentError \"\\*/\"\n");
    std::printf("syn match vxsLineComment \"//.*$\"\n");
    std::printf("syn region vxsComment start=\"/\\*\" end=\"\\*/\"\n\n");

    const char* links[][2] = {
        {"vxsType", "Type"},          {"vxsStatement", "Statement"}, {"vxsBuiltin", "Function"},
        {"vxsBoolean", "Boolean"},    {"vxsConstant", "Constant"},   {"vxsVirtualKey", "Constant"},
        {"vxsOperator", "Operator"},  {"vxsNumber", "Number"},       {"vxsNumberError", "Error"},
        {"vxsEscape", "SpecialChar"}, {"vxsString", "String"},       {"vxsApostropheError", "Error"},
        {"vxsCommentError", "Error"}, {"vxsLineComment", "Comment"}, {"vxsComment", "Comment"},
    };
    for (const auto& link : links) std::printf("hi def link %s %s\n", link[0], link[1]);
    std::printf("\nlet b:current_syntax = \"vxs\"\n\nlet &cpo = s:cpo_save\nunlet s:cpo_save\n");
}

void print_words() {
    WordLists words = vocabulary_words();
    for (const KindRow& row : kind_rows)
        for (const std::string& w : words.*row.list)
            std::printf("%s\t%s\t0x%08llx\n", row.name, w.c_str(), (unsigned long long)vocabulary_code(w.c_str()));
    for (unsigned point : trail_backslash_characters()) std::printf("trail-backslash\t%04x\n", point);
}

// Each token as "number", "bad-number" (begins with a digit; the classifier
// refuses it) or "token", then its bytes in hex; "comment-error" when comment
// removal fails.
int print_tokens() {
    std::string text;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;) text.append(chunk, n);
    reset_front_end();
    set_script_text(&text[0], text.size());
    current_line = 1;
    if (strip_comments() != 1) {
        std::printf("comment-error\n");
        return 0;
    }
    for (;;) {
        char token[TOKEN_MAX + 1];
        TokenRead read = read_token(token);
        if (read == TOKEN_TOO_LONG) return 1;
        if (token[0] != '\0') {
            const char* kind = "token";
            if (token[0] >= '0' && token[0] <= '9') kind = classify_token(token) ? "number" : "bad-number";
            std::printf("%s\t", kind);
            for (const char* c = token; *c; c++) std::printf("%02x", (unsigned char)*c);
            std::printf("\n");
        }
        if (read == TOKEN_TEXT_ENDED) return 0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* what = argc == 2 ? argv[1] : "";
    if (trail_backslash_characters().empty()) {
        std::fprintf(stderr, "vxs-grammar: no CP932 conversion (iconv)\n");
        return 1;
    }
    if (std::strcmp(what, "textmate") == 0) {
        print_textmate();
    } else if (std::strcmp(what, "vim") == 0) {
        print_vim();
    } else if (std::strcmp(what, "words") == 0) {
        print_words();
    } else if (std::strcmp(what, "tokens") == 0) {
        return print_tokens();
    } else {
        std::fprintf(stderr, "usage: vxs-grammar textmate|vim|words|tokens\n");
        return 2;
    }
    return 0;
}
