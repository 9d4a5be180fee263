// The reference executor (oracle.h). Each statement is read in the steps the
// runner's statements take, from the shared cursor, word by word:
//
//   run: 1 enter, 2 read a word, 3 dispatch, 4 checks (break, continue, stop,
//        failure), 5 the `;` after an expression, 6 end of the program,
//        7 finish (the top level leaves the exit value).
//
// Where the runner mends what reading the statements literally would do, the
// oracle does the same, and says so where it does it:
// - a break or continue outside every loop is a fault;
// - bodies run or stepped over one inside another are capped;
// - the end of the program inside an open block after `exit` ends the run;
// - `exit` with a value must end its statement;
// - no `;` is given back after an else part or a loop that ends, so that an
//   enclosing if still finds its else;
// - a program that ends inside a loop header ends the loop.
#include "oracle.h"

#include "codestream.h"
#include "evaluator.h"
#include "executor.h"
#include "host.h"
#include "messages.h"
#include "tokenizer.h"
#include "valuestack.h"

namespace {

// The state of the reference run. declarations_done is the executor's own
// flag: the evaluator refuses built-in calls while it is clear.
struct OracleState {
    uint32_t runs;        // run activations in progress
    uint32_t loops;       // loop bodies being run
    uint32_t bodies;      // bodies run or stepped over, one inside another
    uint64_t rounds;      // loop rounds, against loop_round_limit
    bool break_pending;
    bool continue_pending;
    bool exit_without_value;
};

OracleState st;

uint64_t word() {
    uint64_t code;
    next_code(&code);
    return code;
}

// An expression evaluated, its pair taken off the ValueStack.
bool value_of(uint64_t first, StackValue* out) {
    return push_expression_value(first) && pop_value(out);
}

bool type_keyword(uint64_t code) {
    return (code & CODE_TYPE) != 0;
}
bool statement_keyword(uint64_t code) {
    return (code & CODE_KEYWORD) != 0;
}

int run();
int declaration();
int statement(uint64_t keyword);
int step_over();

// A nested run or a step over is the body of the statement around it.
bool enter() {
    if (st.bodies >= STATEMENT_NESTING_MAX) return fail(MSG_STATEMENT_NESTING_TOO_DEEP);
    st.bodies++;
    return true;
}

int nested_run() {
    if (st.runs == 0) return run();
    if (!enter()) return 0;
    int ok = run();
    st.bodies--;
    return ok;
}

// Step 7.
int finish() {
    st.runs--;
    if (st.runs > 0) return 1;
    if (stop_requested && !st.exit_without_value) return 1;
    return push_result(0, TYPE_ULONG);
}

int failed_run() {
    st.runs--;
    return 0;
}

// What step 3 leads to.
enum Next { READ, CHECK, CHECK_THEN_END, DONE, FAIL };

int run() {
    st.runs++;
    bool nested = st.runs > 1;
    int64_t braces = 0;
    for (;;) {
        if (stop_requested) return finish();  // no statement begins after a stop
        uint64_t c = word();
        Next next;
        bool step_failed = false;
        if (c == CODE_NONE) {
            // Step 6; after `exit` the open blocks are the script's end.
            if (braces > 0 && !stop_requested) {
                fail(MSG_TOO_FEW_RBRACES);
                return failed_run();
            }
            return finish();
        }
        if (c == OP_LBRACE) {
            braces++;
            next = READ;
        } else if (c == OP_RBRACE) {
            braces--;
            if (braces < 0) {
                step_failed = !fail(MSG_TOO_MANY_RBRACES);
                next = CHECK;
            } else if (braces == 0) {
                current_code = OP_SEMICOLON;
                next = DONE;
            } else {
                next = READ;
            }
        } else if (c == OP_SEMICOLON) {
            next = braces == 0 && nested ? DONE : CHECK;
        } else if (st.continue_pending) {
            next = CHECK;
        } else if (type_keyword(c)) {
            if (declarations_done) {
                step_failed = !fail(MSG_DECLARATION_NOT_AT_HEAD);
                next = CHECK;
            } else {
                int declared = declaration();
                step_failed = !declared;
                next = declared ? READ : CHECK;
            }
        } else {
            declarations_done = true;
            if (c == KW_BREAK || c == KW_CONTINUE) {
                // Outside every loop it is a fault.
                if (st.loops == 0) {
                    fail(c == KW_BREAK ? MSG_BREAK_WITHOUT_LOOP : MSG_CONTINUE_WITHOUT_LOOP);
                    return failed_run();
                }
                if (c == KW_BREAK) {
                    st.break_pending = true;
                    next = DONE;
                } else {
                    st.continue_pending = true;
                    next = CHECK;
                }
            } else if (statement_keyword(c)) {
                step_failed = !statement(c);
                if (step_failed)
                    next = CHECK;
                else
                    next = braces == 0 && nested ? DONE : READ;
            } else {
                StackValue dropped;
                step_failed = !value_of(c, &dropped);
                next = CHECK_THEN_END;
            }
        }
        if (next == DONE) return finish();
        if (next == READ) continue;
        // Step 4.
        if (st.break_pending || st.continue_pending || stop_requested) return finish();
        if (step_failed) return failed_run();
        if (next == CHECK) continue;
        // Step 5.
        if (word() != OP_SEMICOLON) {
            fail(MSG_STATEMENT_END);
            return failed_run();
        }
        if (braces == 0 && nested) return finish();
    }
}

// --- declarations ------------------------------------------------------------------

bool names_variable(uint64_t code) {
    if (!is_symbol_code(code) || symbol_index(code) >= symbol_count) return false;
    return symbol_table[symbol_index(code)].name != nullptr;
}

// `[` size `]`, after the `[`.
int array_size(uint64_t* size) {
    StackValue v;
    if (!value_of(word(), &v)) return 0;
    switch (v.type) {
        case TYPE_ULONG:
            if (v.value == 0) return fail(MSG_ARRAY_SIZE_NOT_POSITIVE);
            *size = v.value;
            break;
        case TYPE_LONG:
            if ((int32_t)v.value < 1) return fail(MSG_ARRAY_SIZE_NOT_POSITIVE);
            *size = (uint32_t)v.value;
            break;
        default: return fail(MSG_ARRAY_SIZE_NOT_NUMBER);
    }
    return word() == OP_RBRACKET ? 1 : fail(MSG_ARRAY_DECLARATION);
}

// One declarator and the word after it: 1 more follow (`,`), 2 the
// declaration ended, 0 failed.
int declarator(uint64_t name) {
    uint64_t after = word();
    uint64_t count = 1;
    if (after == OP_LBRACKET) {
        if (!array_size(&count)) return 0;
        if (!allocate_storage(symbol_index(name), count)) return 0;
        after = word();
        if (after == OP_LBRACKET) return fail(MSG_ARRAY_ONE_DIMENSION);
        if (after == OP_SEMICOLON) return 2;
        return after == OP_COMMA ? 1 : fail(MSG_DECLARATION_2);
    }
    if (after != OP_COMMA && after != OP_SEMICOLON) return fail(MSG_DECLARATION_2);
    if (!allocate_storage(symbol_index(name), 1)) return 0;
    return after == OP_SEMICOLON ? 2 : 1;
}

int declaration() {
    for (;;) {
        uint64_t n = word();
        if (n == CODE_NONE || n == OP_SEMICOLON) return 1;
        if (!names_variable(n)) return fail(MSG_DECLARATION_1);
        int more = declarator(n);
        if (more != 1) return more != 0;
    }
}

// --- statements ----------------------------------------------------------------------

int exec_if() {
    if (word() != OP_LPAREN) return fail(MSG_LPAREN_REQUIRED);
    StackValue cond;
    if (!value_of(word(), &cond)) return 0;
    if (word() != OP_RPAREN) return fail(MSG_RPAREN_REQUIRED);
    bool truth = cond.value != 0;
    if (!(truth ? nested_run() : step_over())) return 0;
    // The word after the then part is given back even when the program has
    // ended: the last word is then read once more.
    if (word() != KW_ELSE) {
        push_back();
        return 1;
    }
    return truth ? step_over() : nested_run();
}

// One round's body and what follows it: 0 failed, 1 the loop is over, 2 the
// next round. The cursor goes back to cond_pos, after a break to body_pos
// to step over the body.
int round(uint64_t cond_pos, uint64_t body_pos) {
    st.loops++;
    int ok = nested_run();
    st.loops--;
    if (loop_round_limit != 0 && ++st.rounds >= loop_round_limit) stop_requested = 1;
    if (!ok) return 0;
    if (stop_requested) return 1;
    code_pos = cond_pos;
    pushed_back = false;
    if (st.continue_pending) {
        st.continue_pending = false;
        return 2;
    }
    if (st.break_pending) {
        st.break_pending = false;
        code_pos = body_pos;
        return step_over() ? 1 : 0;
    }
    return 2;
}

int exec_while() {
    if (word() != OP_LPAREN) return fail(MSG_LPAREN_REQUIRED);
    const uint64_t cond_pos = code_pos;
    for (;;) {
        uint64_t first = word();
        if (first == CODE_NONE) return 1;
        StackValue cond;
        if (!value_of(first, &cond)) return 0;
        if (word() != OP_RPAREN) return fail(MSG_RPAREN_REQUIRED);
        if (cond.value == 0) return step_over();
        int r = round(cond_pos, code_pos);
        if (r != 2) return r;
    }
}

// An initialisation or increment list from its first word *w to `end`,
// evaluated or only parsed; *w is left at `end`.
int for_list(uint64_t* w, bool evaluate, uint64_t end, MessageId wrong) {
    for (;;) {
        StackValue dropped;
        int ok = evaluate ? value_of(*w, &dropped) : read_expression(*w);
        if (!ok) return 0;
        *w = word();
        if (*w == end) return 1;
        if (*w != OP_COMMA) return fail(wrong);
        *w = word();
    }
}

int exec_for() {
    if (word() != OP_LPAREN) return fail(MSG_LPAREN_REQUIRED);
    uint64_t w = word();
    if (w == CODE_NONE) return 1;
    if (w != OP_SEMICOLON && !for_list(&w, true, OP_SEMICOLON, MSG_FOR_INITIALISATION)) return 0;
    const uint64_t cond_pos = code_pos;
    bool evaluate_increment = false;
    for (;;) {
        w = word();
        if (w == CODE_NONE) return 1;
        bool truth = true;
        if (w != OP_SEMICOLON) {
            StackValue cond;
            if (!value_of(w, &cond)) return 0;
            truth = cond.value != 0;
            if (word() != OP_SEMICOLON) return fail(MSG_SEMICOLON_REQUIRED);
        }
        w = word();
        if (w != OP_RPAREN) {
            if (!for_list(&w, evaluate_increment, OP_RPAREN, MSG_FOR_EXPRESSION)) return 0;
            evaluate_increment = !evaluate_increment;
            if (!evaluate_increment) {
                // The increment has run: the condition again, then the body.
                code_pos = cond_pos;
                pushed_back = false;
                continue;
            }
        }
        if (!truth) return step_over();
        int r = round(cond_pos, code_pos);
        if (r != 2) return r;
    }
}

int exec_exit() {
    uint64_t w = word();
    if (w == OP_SEMICOLON) {
        st.exit_without_value = true;
        push_back();
    } else {
        if (!push_expression_value(w)) return 0;
        uint64_t end = word();
        if (end != OP_SEMICOLON && end != OP_RBRACE && end != CODE_NONE) return fail(MSG_STATEMENT_END);
        if (end != CODE_NONE) push_back();
    }
    stop_requested = 1;
    code_pos = code_count;
    return 1;
}

int statement(uint64_t keyword) {
    switch (keyword) {
        case KW_IF: return exec_if();
        case KW_WHILE: return exec_while();
        case KW_FOR: return exec_for();
        case KW_EXIT: return exec_exit();
        case KW_ELSE: return fail(MSG_ELSE_WITHOUT_IF);
    }
    return fail(MSG_SYNTAX);
}

// --- stepping over ---------------------------------------------------------------------

int step_over_if();

int step_over_words() {
    int64_t braces = 0;
    for (;;) {
        uint64_t c;
        CodeRead read = next_code(&c);
        if (c == CODE_NONE) return read == CODE_READ_END_MARK ? 0 : 1;
        switch (c) {
            case OP_LBRACE: braces++; break;
            case OP_RBRACE:
                if (--braces < 0) return fail(MSG_SKIP_BRACE);
                if (braces == 0) {
                    current_code = OP_SEMICOLON;
                    return 1;
                }
                break;
            case OP_SEMICOLON:
                if (braces == 0) return 1;
                break;
            case KW_FOR:
                // The header's two `;` do not end the statement.
                for (int semicolons = 0; semicolons < 2;) {
                    uint64_t h = word();
                    if (h == CODE_NONE) return 1;
                    if (h == OP_SEMICOLON) semicolons++;
                }
                break;
            case KW_IF:
                if (!step_over_if()) return 0;
                if (braces == 0) return 1;
                break;
        }
        if (read == CODE_READ_LAST) return 1;
    }
}

int step_over() {
    if (!enter()) return 0;
    int ok = step_over_words();
    st.bodies--;
    return ok;
}

int step_over_if() {
    if (word() != OP_LPAREN) return fail(MSG_SKIP_LPAREN);
    if (!read_expression(word())) return 0;
    if (word() != OP_RPAREN) return fail(MSG_SKIP_RPAREN);
    if (!step_over()) return 0;
    if (word() == KW_ELSE) return step_over();
    push_back();
    return 1;
}

}  // namespace

// --- the whole script ------------------------------------------------------------------

ScriptOutcome oracle_run_script_text(char* text, size_t length, int32_t* exit_value) {
    st = OracleState{};
    bool keep = keep_parsed_expressions;
    keep_parsed_expressions = false;  // every expression parsed on every visit
    set_script_text(text, length);
    current_line = 1;
    bool ran = false;
    StackValue value = {};
    if (!strip_comments()) {
        log_error("%s", message(MSG_BAD_COMMENT));
    } else if (tokenize_script()) {
        ran = run() && pop_value(&value);
    }
    keep_parsed_expressions = keep;
    if (!ran) return SCRIPT_FAILED;
    *exit_value = (int32_t)(uint32_t)value.value;
    return SCRIPT_ENDED;
}
