// Statement executor. Statements are run straight from the code stream; the
// branches not taken are stepped over by skip_statement and skip_if, which
// only parse. break, continue and a stop (the stop command or `exit`) are
// pending flags that every run looks at after each step, and a stop also
// before each one, so they wind the runs down to the loop that takes them,
// or to the top level.
#include "executor.h"

#include <cstring>

#include "../frontend/codestream.h"
#include "evaluator.h"
#include "../frontend/messages.h"
#include "host.h"
#include "loops.h"
#include "valuestack.h"

uint32_t run_depth;
bool declarations_done;
bool break_pending;
bool continue_pending;
bool exit_without_value;
uint64_t loop_round_limit;

uint32_t loop_depth;           // loop bodies being run; break and continue need one
static uint64_t loop_rounds;   // rounds run, against loop_round_limit
uint32_t body_depth;           // statement bodies run or stepped over, one inside another
static uint32_t deepest_body;  // the deepest body_depth reached since it was last set

static void forget_kept_skips();

void reset_executor() {
    run_depth = 0;
    declarations_done = false;
    break_pending = continue_pending = exit_without_value = false;
    loop_depth = 0;
    loop_rounds = 0;
    body_depth = deepest_body = 0;
    forget_kept_skips();
    forget_compiled_loops();
    node_count = 0;
    forget_parsed_expressions();
    reset_value_stack();
}

static uint64_t read_word() {
    uint64_t code;
    next_code(&code);
    return code;
}

static bool is_type_keyword(uint64_t code) {
    return (code & CODE_TYPE) != 0;
}
static bool is_statement_keyword(uint64_t code) {
    return (code & CODE_KEYWORD) != 0;
}

// Evaluates the expression that starts with `first` and takes its value.
static int evaluate_value(uint64_t first, StackValue* out) {
    return eval_value(first, out);
}

void count_round() {
    if (loop_round_limit != 0 && ++loop_rounds >= loop_round_limit) stop_requested = 1;
}

// --- runs -----------------------------------------------------------------------

// Step 7 of a run: the top level leaves the exit value, unless `exit` left
// one already.
int finish_run() {
    run_depth--;
    if (run_depth != 0) return 1;
    if (stop_requested && !exit_without_value) return 1;
    return push_result(0, TYPE_ULONG);
}

int fail_run() {
    run_depth--;
    return 0;
}

// A break or continue outside every loop is reported rather than quietly
// ending the script.
static int take_loop_keyword(uint64_t code) {
    if (loop_depth == 0) return fail(code == KW_BREAK ? MSG_BREAK_WITHOUT_LOOP : MSG_CONTINUE_WITHOUT_LOOP);
    if (code == KW_BREAK)
        break_pending = true;
    else
        continue_pending = true;
    return 1;
}

// Every nested run and every stepped-over statement is the body of the
// statement around it; each one in progress takes a level.
static bool enter_body() {
    if (body_depth >= STATEMENT_NESTING_MAX) return fail(MSG_STATEMENT_NESTING_TOO_DEEP);
    body_depth++;
    if (body_depth > deepest_body) deepest_body = body_depth;
    return true;
}

static int run_statements();

int run_block() {
    bool nested = run_depth > 0;
    if (nested && !enter_body()) return 0;
    int ok = run_statements();
    if (nested) body_depth--;
    return ok;
}

static int run_statements() {
    run_depth++;
    return statements_from(0);
}

int statements_from(int64_t braces) {
    bool nested = run_depth > 1;
    for (;;) {
        // A stop is honoured before anything more is read: once it has been
        // requested no statement begins, also where the one before it was an
        // if, for or while, after which step 4 does not look.
        if (stop_requested) return finish_run();
        uint64_t c = read_word();
        if (c == CODE_NONE) {
            // After `exit` nothing is left to read while the enclosing blocks are
            // still open: that is the end of the script, not a missing brace.
            if (braces > 0 && !stop_requested) {
                fail(MSG_TOO_FEW_RBRACES);
                return fail_run();
            }
            return finish_run();
        }
        bool failed = false;
        bool expression = false;
        if (c == OP_LBRACE) {
            braces++;
            continue;
        } else if (c == OP_RBRACE) {
            braces--;
            if (braces < 0) {
                failed = !fail(MSG_TOO_MANY_RBRACES);
            } else if (braces == 0) {
                current_code = OP_SEMICOLON;
                return finish_run();
            } else {
                continue;
            }
        } else if (c == OP_SEMICOLON) {
            if (braces == 0 && nested) return finish_run();
        } else if (continue_pending) {
            // the rest of the body is not run
        } else if (is_type_keyword(c)) {
            if (declarations_done)
                failed = !fail(MSG_DECLARATION_NOT_AT_HEAD);
            else if (declare_variables())
                continue;
            else
                failed = true;
        } else {
            declarations_done = true;
            if (c == KW_BREAK) {
                if (!take_loop_keyword(c)) return fail_run();
                return finish_run();
            } else if (c == KW_CONTINUE) {
                failed = !take_loop_keyword(c);
            } else if (is_statement_keyword(c)) {
                if (exec_statement(c)) {
                    if (braces == 0 && nested) return finish_run();
                    continue;
                }
                failed = true;
            } else {
                expression = true;
                StackValue discarded;
                failed = !evaluate_value(c, &discarded);
            }
        }
        // Step 4: the checks.
        if (break_pending || continue_pending || stop_requested) return finish_run();
        if (failed) return fail_run();
        if (!expression) continue;
        // Step 5: an expression statement ends with `;`.
        if (read_word() != OP_SEMICOLON) {
            fail(MSG_STATEMENT_END);
            return fail_run();
        }
        if (braces == 0 && nested) return finish_run();
    }
}

// --- declarations ---------------------------------------------------------------

static bool is_variable_code(uint64_t code) {
    return is_symbol_code(code) && symbol_index(code) < symbol_count &&
           symbol_table[symbol_index(code)].name != nullptr;
}

// The size of an array: a ulong other than 0 or a long of at least 1.
static int array_size(uint64_t* size) {
    StackValue pair;
    if (!evaluate_value(read_word(), &pair)) return 0;
    if (pair.type == TYPE_ULONG) {
        if (pair.value == 0) return fail(MSG_ARRAY_SIZE_NOT_POSITIVE);
        *size = pair.value;
    } else if (pair.type == TYPE_LONG) {
        if ((int32_t)pair.value < 1) return fail(MSG_ARRAY_SIZE_NOT_POSITIVE);
        *size = (uint32_t)pair.value;
    } else {
        return fail(MSG_ARRAY_SIZE_NOT_NUMBER);
    }
    if (read_word() != OP_RBRACKET) return fail(MSG_ARRAY_DECLARATION);
    return 1;
}

int declare_variables() {
    for (;;) {
        uint64_t n = read_word();
        if (n == CODE_NONE || n == OP_SEMICOLON) return 1;
        if (!is_variable_code(n)) return fail(MSG_DECLARATION_1);
        uint64_t s = read_word();
        if (s == OP_COMMA || s == OP_SEMICOLON) {
            if (!allocate_storage(symbol_index(n), 1)) return 0;
            if (s == OP_SEMICOLON) return 1;
            continue;
        }
        if (s != OP_LBRACKET) return fail(MSG_DECLARATION_2);
        uint64_t size = 0;
        if (!array_size(&size) || !allocate_storage(symbol_index(n), size)) return 0;
        s = read_word();
        if (s == OP_SEMICOLON) return 1;
        if (s == OP_LBRACKET) return fail(MSG_ARRAY_ONE_DIMENSION);
        if (s != OP_COMMA) return fail(MSG_DECLARATION_2);
    }
}

// --- statements -----------------------------------------------------------------

int exec_statement(uint64_t keyword) {
    switch (keyword) {
        case KW_IF: return exec_if();
        case KW_FOR: return exec_for();
        case KW_WHILE: return exec_while();
        case KW_EXIT: return exec_exit();
        case KW_ELSE: return fail(MSG_ELSE_WITHOUT_IF);
    }
    return fail(MSG_SYNTAX);
}

// `(` condition `)`, evaluated.
static int condition(bool* truth) {
    if (read_word() != OP_LPAREN) return fail(MSG_LPAREN_REQUIRED);
    StackValue pair;
    if (!evaluate_value(read_word(), &pair)) return 0;
    if (read_word() != OP_RPAREN) return fail(MSG_RPAREN_REQUIRED);
    *truth = pair.value != 0;
    return 1;
}

int exec_if() {
    bool truth = false;
    if (!condition(&truth)) return 0;
    int ok = truth ? run_block() : skip_statement();
    if (!ok) return 0;
    if (read_word() != KW_ELSE) {
        push_back();
        return 1;
    }
    // Nothing is given back after the else part: a `;` given back here would
    // stand between an enclosing if's then part and its own else.
    return truth ? skip_statement() : run_block();
}

// Runs a loop body once. Returns 0 on failure; *leave is set when the loop
// must return at once (a stop was requested).
static int run_body(bool* leave) {
    loop_depth++;
    int ok = run_block();
    loop_depth--;
    count_round();
    *leave = ok && stop_requested;
    return ok;
}

// Steps over a loop body that is not run, which ends the loop statement. No
// `;` is given back for the enclosing run: it would hide an `else` that
// follows the loop, and a body that is an `if` without `else` has already
// given back the word after it, the next statement's.
static int skip_body() {
    return skip_statement();
}

enum LoopStep { LOOP_FAILED, LOOP_DONE, LOOP_NEXT };

// Runs the body once and puts the cursor back at the condition for the next
// round; after a break the body is stepped over from its start instead.
static LoopStep run_round(uint64_t cond_pos, uint64_t body_pos) {
    bool leave;
    if (!run_body(&leave)) return LOOP_FAILED;
    if (leave) return LOOP_DONE;
    code_pos = cond_pos;
    pushed_back = false;
    if (continue_pending) {
        continue_pending = false;
    } else if (break_pending) {
        break_pending = false;
        code_pos = body_pos;
        return skip_body() ? LOOP_DONE : LOOP_FAILED;
    }
    return LOOP_NEXT;
}

int exec_while() {
    int compiled;
    if (run_compiled_loop(KW_WHILE, &compiled)) return compiled;
    if (read_word() != OP_LPAREN) return fail(MSG_LPAREN_REQUIRED);
    uint64_t cond_pos = code_pos;
    for (;;) {
        uint64_t first = read_word();
        if (first == CODE_NONE) return 1;  // the program ends inside the header
        StackValue pair;
        if (!evaluate_value(first, &pair)) return 0;
        if (read_word() != OP_RPAREN) return fail(MSG_RPAREN_REQUIRED);
        if (pair.value == 0) return skip_body();
        LoopStep step = run_round(cond_pos, code_pos);
        if (step != LOOP_NEXT) return step == LOOP_DONE;
    }
}

// One list of the for header, expressions separated by `,` and ended by
// `end`; *w holds its first word and then the word that ended it.
static int expression_list(uint64_t* w, bool evaluate, uint64_t end, MessageId wrong) {
    for (;;) {
        StackValue discarded;
        if (evaluate ? !evaluate_value(*w, &discarded) : !eval_expression(*w, false)) return 0;
        *w = read_word();
        if (*w == end) return 1;
        if (*w != OP_COMMA) return fail(wrong);
        *w = read_word();
    }
}

int exec_for() {
    int compiled;
    if (run_compiled_loop(KW_FOR, &compiled)) return compiled;
    if (read_word() != OP_LPAREN) return fail(MSG_LPAREN_REQUIRED);
    uint64_t w = read_word();
    if (w == CODE_NONE) return 1;
    if (w != OP_SEMICOLON && !expression_list(&w, true, OP_SEMICOLON, MSG_FOR_INITIALISATION)) return 0;
    uint64_t cond_pos = code_pos;
    bool evaluate_increment = false;
    for (;;) {
        // The condition.
        w = read_word();
        if (w == CODE_NONE) return 1;
        bool truth = true;
        if (w != OP_SEMICOLON) {
            StackValue pair;
            if (!evaluate_value(w, &pair)) return 0;
            truth = pair.value != 0;
            if (read_word() != OP_SEMICOLON) return fail(MSG_SEMICOLON_REQUIRED);
        }
        // The increment: stepped over before the body, evaluated after it; the
        // condition is then evaluated again before the next body.
        w = read_word();
        if (w != OP_RPAREN) {
            if (!expression_list(&w, evaluate_increment, OP_RPAREN, MSG_FOR_EXPRESSION)) return 0;
            if (evaluate_increment) {
                evaluate_increment = false;
                code_pos = cond_pos;
                pushed_back = false;
                continue;
            }
            evaluate_increment = true;
        }
        // The body.
        if (!truth) return skip_body();
        LoopStep step = run_round(cond_pos, code_pos);
        if (step != LOOP_NEXT) return step == LOOP_DONE;
    }
}

int exec_exit() {
    uint64_t w = read_word();
    if (w == OP_SEMICOLON) {
        exit_without_value = true;
        push_back();
    } else {
        if (!eval_expression(w, true)) return 0;  // the value stays as the exit value
        // The value must end the statement: once the stop below is set, a failure
        // of whatever follows would no longer end the run, and `exit 5 6;` or
        // `exit x++ + 1;` would leave with the first value as if nothing were
        // wrong. A `}` or the end of the program also ends it.
        uint64_t end = read_word();
        if (end != OP_SEMICOLON && end != OP_RBRACE && end != CODE_NONE) return fail(MSG_STATEMENT_END);
        if (end != CODE_NONE) push_back();
    }
    stop_requested = 1;
    code_pos = code_count;
    return 1;
}

// --- stepping over --------------------------------------------------------------

static int skip_words();

// Stepping over a statement reads nothing but the code stream from where it
// starts (a condition inside is only parsed), so a successful step over is
// kept per starting place: where the cursor ended and how deep the bodies
// inside went. A later step over from the same place moves the cursor there
// at once, when those bodies still fit under the nesting cap from the depth
// it starts at. One entry per code-stream position: 32,769 x 24 bytes.
struct KeptSkip {
    uint64_t end_code;  // current_code after the step over
    int64_t end_line;   // current_line after it
    uint32_t end_pos;   // code_pos after it
    uint16_t depth;     // levels of bodies it went through, its own included; 0: nothing kept
    bool gives_back;    // it ended with a word given back
};

static_assert(sizeof(KeptSkip) <= 24, "the bound stated above");
static KeptSkip kept_skips[CODE_STREAM_SIZE + 1];
static uint64_t kept_skips_for_stream;  // code_stream_generation they belong to

static void forget_kept_skips() {
    memset(kept_skips, 0, sizeof kept_skips);
    kept_skips_for_stream = code_stream_generation;
}

static KeptSkip* kept_skip_slot() {
    if (!keep_parsed_expressions || pushed_back || code_pos > CODE_STREAM_SIZE) return nullptr;
    if (kept_skips_for_stream != code_stream_generation) forget_kept_skips();
    return &kept_skips[code_pos];
}

int skip_statement() {
    KeptSkip* kept = kept_skip_slot();
    if (kept && kept->depth != 0 && body_depth + kept->depth <= STATEMENT_NESTING_MAX) {
        // As deep as stepping over it word by word would have gone, for a step
        // over around this one that is being kept.
        if (body_depth + kept->depth > deepest_body) deepest_body = body_depth + kept->depth;
        code_pos = kept->end_pos;
        current_code = kept->end_code;
        current_line = kept->end_line;
        pushed_back = kept->gives_back;
        return 1;
    }
    uint32_t outer_deepest = deepest_body;
    uint32_t start_depth = body_depth;
    deepest_body = body_depth;
    if (!enter_body()) return 0;
    int ok = skip_words();
    body_depth--;
    if (ok && kept)
        *kept = KeptSkip{current_code, current_line, (uint32_t)code_pos, (uint16_t)(deepest_body - start_depth),
                         pushed_back};
    if (deepest_body < outer_deepest) deepest_body = outer_deepest;
    return ok;
}

static int skip_words() {
    int64_t braces = 0;
    for (;;) {
        uint64_t c;
        CodeRead status = next_code(&c);
        if (c == CODE_NONE) return status != CODE_READ_END_MARK;
        if (c == OP_LBRACE) {
            braces++;
        } else if (c == OP_RBRACE) {
            braces--;
            if (braces < 0) return fail(MSG_SKIP_BRACE);
            if (braces == 0) {
                current_code = OP_SEMICOLON;
                return 1;
            }
        } else if (c == OP_SEMICOLON) {
            if (braces == 0) return 1;
        } else if (c == KW_FOR) {
            // The two `;` of the header do not end the statement.
            for (int semicolons = 0; semicolons < 2;) {
                uint64_t h = read_word();
                if (h == CODE_NONE) return 1;
                if (h == OP_SEMICOLON) semicolons++;
            }
        } else if (c == KW_IF) {
            if (!skip_if()) return 0;
            if (braces == 0) return 1;
        }
        if (status == CODE_READ_LAST) return 1;  // that was the program's last word
    }
}

int skip_if() {
    if (read_word() != OP_LPAREN) return fail(MSG_SKIP_LPAREN);
    if (!eval_expression(read_word(), false)) return 0;
    if (read_word() != OP_RPAREN) return fail(MSG_SKIP_RPAREN);
    if (!skip_statement()) return 0;
    if (read_word() == KW_ELSE) return skip_statement();
    push_back();
    return 1;
}
