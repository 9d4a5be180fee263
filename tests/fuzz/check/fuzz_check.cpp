// libFuzzer target over the whole-file checker: arbitrary bytes are a script
// that is run (loops bounded as in fuzz_core) and then checked. The check
// must end, and every line the run logs with a message that shows in the text
// itself must be among the check's lines, with the same line number. Lines
// logged once the round bound has stopped the run are left out: where a
// stop cuts the runs short is the run's, not the text's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "checker.h"
#include "codestream.h"
#include "evaluator.h"
#include "executor.h"
#include "messages.h"
#include "script.h"
#include "testhost.h"

constexpr uint64_t FUZZ_LOOP_ROUNDS = 2000;

// The messages the checker finds without running (as check_agreement.py).
const MessageId syntax_messages[] = {
    MSG_NAME_POOL_FULL,
    MSG_SYMBOL_TABLE_FULL,
    MSG_VALUE_HEAP_FULL,
    MSG_DECLARE_HEAP_FULL,
    MSG_BAD_COMMENT,
    MSG_TOKEN_TOO_LONG,
    MSG_TOO_MANY_CODES,
    MSG_CHAR_TYPE,
    MSG_ALREADY_DEFINED,
    MSG_FORBIDDEN_CHAR,
    MSG_UNDEFINED,
    MSG_BAD_NUMBER,
    MSG_TOO_MANY_ARGS,
    MSG_TOO_FEW_ARGS,
    MSG_SYNTAX,
    MSG_RPAREN_MISSING,
    MSG_TOO_MANY_NODES,
    MSG_NESTING_TOO_DEEP,
    MSG_CALL_IN_DECLARATION,
    MSG_NOT_ASSIGNABLE,
    MSG_NOT_DECLARED,
    MSG_TOO_MANY_RBRACES,
    MSG_TOO_FEW_RBRACES,
    MSG_DECLARATION_NOT_AT_HEAD,
    MSG_STATEMENT_END,
    MSG_ELSE_WITHOUT_IF,
    MSG_BREAK_WITHOUT_LOOP,
    MSG_CONTINUE_WITHOUT_LOOP,
    MSG_DECLARATION_1,
    MSG_DECLARATION_2,
    MSG_ARRAY_DECLARATION,
    MSG_ARRAY_ONE_DIMENSION,
    MSG_LPAREN_REQUIRED,
    MSG_RPAREN_REQUIRED,
    MSG_SEMICOLON_REQUIRED,
    MSG_FOR_INITIALISATION,
    MSG_FOR_EXPRESSION,
    MSG_SKIP_BRACE,
    MSG_SKIP_LPAREN,
    MSG_SKIP_RPAREN,
    MSG_STATEMENT_NESTING_TOO_DEEP,
};

// `text` against a message format whose conversions (%s, %lu) stand for
// anything.
static bool matches(const char* text, const char* format) {
    if (*format == '\0') return *text == '\0';
    if (format[0] == '%') {
        const char* rest = format + 1;
        while (*rest == 'l') rest++;
        if (*rest) rest++;
        for (const char* t = text;; t++) {
            if (matches(t, rest)) return true;
            if (*t == '\0') return false;
        }
    }
    return *text == *format && matches(text + 1, format + 1);
}

// The message of a log line, without "[path] [LINE# = n] " and "\r\n".
static std::string message_of(const std::string& line) {
    size_t at = line.find("] ", line.find("[LINE# = "));
    std::string text = at == std::string::npos ? line : line.substr(at + 2);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

static bool is_syntax_line(const std::string& line) {
    std::string text = message_of(line);
    for (MessageId id : syntax_messages) {
        if (matches(text.c_str(), message(id))) return true;
    }
    return false;
}

static std::vector<std::string> run_log(const uint8_t* data, size_t size) {
    reset_front_end();
    reset_executor();
    testhost_reset();
    loop_round_limit = FUZZ_LOOP_ROUNDS;
    std::vector<char> text(data, data + size);
    int32_t exit_value;
    run_script_text(text.data(), text.size(), &exit_value);
    const std::vector<std::string>& log = testhost_log();
    return std::vector<std::string>(log.begin(), log.begin() + (long)testhost_lines_before_stop());
}

static std::vector<std::string> check_log(const uint8_t* data, size_t size) {
    reset_front_end();
    reset_executor();
    testhost_reset();
    loop_round_limit = 0;
    std::vector<char> text(data, data + size);
    check_script_text(text.data(), text.size());
    return testhost_log();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> run = run_log(data, size);
    std::vector<std::string> check = check_log(data, size);
    for (const std::string& line : run) {
        if (!is_syntax_line(line) || std::find(check.begin(), check.end(), line) != check.end()) continue;
        fprintf(stderr, "the run logged a syntax error the check did not: %s", line.c_str());
        for (const std::string& c : check) fprintf(stderr, "check: %s", c.c_str());
        abort();
    }
    return 0;
}
