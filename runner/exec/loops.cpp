// Compiled loops. On the first visit of a for or while statement the whole
// statement is read ahead, the way the executor reads it when every branch is
// taken, and kept as a tree of statements: each expression as its kept parse,
// the braces counted and the place where each run ends found once. Its
// rounds then run from the tree: a branch not taken is passed over at once,
// a condition is run straight from its kept program.
//
// The tree does what the executor does, in the same order with the same
// values: the pending flags are looked at in the same places, the rounds are
// counted and the depths kept the same way. Where the executor goes on from
// a place that depends on the cursor (after a failure, or once a stop was
// requested), the cursor is put where the executor would have it, and the
// executor finishes each statement around that place, from the innermost
// out: the run is handed over.
//
// A loop is run by the executor when it is not compiled: one with a
// declaration, break, continue, exit or stray else in it, one whose
// expressions do not all parse, one that the program ends inside, and one
// entered too deep for the nesting cap.
//
// Bounds: a pool of 32,768 statements of 64 bytes (a statement takes at
// least one code word) and one entry per code-stream position, 32,769 x 4
// bytes: 2.2 MB. A loop that does not fit any more is run by the executor.
#include "loops.h"

#include <cstring>

#include "../frontend/codestream.h"
#include "evaluator.h"
#include "executor.h"
#include "host.h"
#include "valuestack.h"

namespace {

enum StatementKind : uint8_t {
    STATEMENT_EXPRESSION,  // an expression statement
    STATEMENT_VALUE,       // an expression of a for header's list
    STATEMENT_EMPTY,       // a `;` inside braces
    STATEMENT_IF,
    STATEMENT_LOOP,  // a for loop; a while loop is one without initialisation and increment
};

constexpr uint32_t NO_STATEMENT = ~uint32_t(0);
constexpr uint32_t NO_EXPRESSION = ~uint32_t(0);
constexpr uint32_t LOOP_NOT_COMPILED = ~uint32_t(0);

struct Cursor {
    uint64_t pos;
    uint64_t code;
    int64_t line;
    bool pushed_back;
};

// A run is the chain of its statements from the first (NO_STATEMENT: none).
struct Statement {
    StatementKind kind;
    bool has_else;
    bool pure_condition;  // loops: a condition whose program can neither fail nor change anything
    uint32_t braces;      // braces of its run still open after it
    uint32_t next;        // the next statement of its run or list
    uint32_t expression;  // the kept parse of the expression or the condition
    uint32_t body;        // if: the then part; loops: the body
    uint32_t other;       // if: the else part; for: the increment list
    uint32_t list;        // for: the initialisation list
    uint32_t depth;       // loops: levels of bodies inside, the body's own included
    Cursor end;           // loops: where the body ends; empty statement: after its `;`
};

static_assert(sizeof(Statement) <= 64, "the bound stated above");

Statement statements[CODE_STREAM_SIZE];
uint32_t statements_used;
uint32_t loop_at[CODE_STREAM_SIZE + 1];  // statement + 1 of the loop whose keyword ends before; 0: not tried
uint64_t loops_for_stream;               // code_stream_generation they belong to

bool handed_over;  // the executor finishes the statements being run

uint64_t read_word() {
    uint64_t code;
    next_code(&code);
    return code;
}

Cursor cursor_now() {
    return Cursor{code_pos, current_code, current_line, pushed_back};
}

void set_cursor(const Cursor& at) {
    code_pos = at.pos;
    current_code = at.code;
    current_line = at.line;
    pushed_back = at.pushed_back;
}

// --- compiling --------------------------------------------------------------

uint32_t new_statement(StatementKind kind) {
    if (statements_used >= CODE_STREAM_SIZE) return NO_STATEMENT;
    Statement& st = statements[statements_used];
    st = Statement{};
    st.kind = kind;
    st.next = st.body = st.other = st.list = NO_STATEMENT;
    st.expression = NO_EXPRESSION;
    return statements_used++;
}

bool compile_statement(uint64_t keyword, uint32_t level, uint32_t* s, uint32_t* depth);

// A run from the cursor, read as statements_from reads a nested one.
bool compile_run(uint32_t level, uint32_t* first, uint32_t* depth) {
    if (level > STATEMENT_NESTING_MAX) return false;
    *first = NO_STATEMENT;
    *depth = 1;
    uint32_t* link = first;
    int64_t braces = 0;
    for (;;) {
        uint64_t c = read_word();
        if (c == CODE_NONE) return false;
        if (c == OP_LBRACE) {
            braces++;
            continue;
        }
        if (c == OP_RBRACE) {
            if (--braces < 0) return false;
            if (braces > 0) continue;
            current_code = OP_SEMICOLON;
            return true;
        }
        if (c == OP_SEMICOLON && braces == 0) return true;
        uint32_t s;
        uint32_t inner = 0;
        if (c == OP_SEMICOLON) {
            s = new_statement(STATEMENT_EMPTY);
            if (s == NO_STATEMENT) return false;
            statements[s].end = cursor_now();
        } else if (c == KW_IF || c == KW_FOR || c == KW_WHILE) {
            if (!compile_statement(c, level, &s, &inner)) return false;
        } else if ((c & (CODE_KEYWORD | CODE_TYPE)) != 0) {
            return false;  // a declaration, break, continue, exit or else
        } else {
            s = new_statement(STATEMENT_EXPRESSION);
            if (s == NO_STATEMENT || !keep_expression(c, &statements[s].expression)) return false;
            if (read_word() != OP_SEMICOLON) return false;
        }
        statements[s].braces = (uint32_t)braces;
        *link = s;
        link = &statements[s].next;
        if (1 + inner > *depth) *depth = 1 + inner;
        if (braces == 0) return true;
    }
}

// A for header's list from its first word *w to the word `end`.
bool compile_list(uint64_t* w, uint64_t end, uint32_t* first) {
    uint32_t* link = first;
    for (;;) {
        uint32_t s = new_statement(STATEMENT_VALUE);
        if (s == NO_STATEMENT || !keep_expression(*w, &statements[s].expression)) return false;
        *link = s;
        link = &statements[s].next;
        *w = read_word();
        if (*w == end) return true;
        if (*w != OP_COMMA) return false;
        *w = read_word();
    }
}

bool compile_condition(uint32_t* expression) {
    uint64_t first = read_word();
    return first != CODE_NONE && keep_expression(first, expression);
}

bool compile_if(uint32_t level, Statement& st, uint32_t* depth) {
    if (read_word() != OP_LPAREN || !compile_condition(&st.expression) || read_word() != OP_RPAREN) return false;
    uint32_t else_depth = 0;
    if (!compile_run(level + 1, &st.body, depth)) return false;
    if (read_word() != KW_ELSE) {
        push_back();
        return true;
    }
    st.has_else = true;
    if (!compile_run(level + 1, &st.other, &else_depth)) return false;
    if (else_depth > *depth) *depth = else_depth;
    return true;
}

bool compile_for(Statement& st) {
    if (read_word() != OP_LPAREN) return false;
    uint64_t w = read_word();
    if (w == CODE_NONE || (w != OP_SEMICOLON && !compile_list(&w, OP_SEMICOLON, &st.list))) return false;
    w = read_word();
    if (w == CODE_NONE) return false;
    if (w != OP_SEMICOLON && (!keep_expression(w, &st.expression) || read_word() != OP_SEMICOLON)) return false;
    w = read_word();
    return w == OP_RPAREN || compile_list(&w, OP_RPAREN, &st.other);
}

bool compile_statement(uint64_t keyword, uint32_t level, uint32_t* s, uint32_t* depth) {
    *s = new_statement(keyword == KW_IF ? STATEMENT_IF : STATEMENT_LOOP);
    if (*s == NO_STATEMENT) return false;
    Statement& st = statements[*s];
    if (keyword == KW_IF) return compile_if(level, st, depth);
    if (keyword == KW_FOR && !compile_for(st)) return false;
    if (keyword == KW_WHILE &&
        (read_word() != OP_LPAREN || !compile_condition(&st.expression) || read_word() != OP_RPAREN))
        return false;
    if (!compile_run(level + 1, &st.body, depth)) return false;
    st.depth = *depth;
    st.end = cursor_now();
    st.pure_condition = st.expression != NO_EXPRESSION && kept_expression_pure(st.expression);
    return true;
}

// The loop whose keyword was read last, compiled from a copy of the cursor.
uint32_t compile_loop(uint64_t keyword) {
    Cursor at = cursor_now();
    uint32_t used = statements_used;
    uint32_t s, depth;
    bool ok = compile_statement(keyword, 0, &s, &depth);
    set_cursor(at);
    if (!ok) {
        statements_used = used;
        return LOOP_NOT_COMPILED;
    }
    return s + 1;
}

// --- running ------------------------------------------------------------------

void hand_over(const Cursor& at) {
    set_cursor(at);
    handed_over = true;
}

void hand_over_after(uint32_t expression) {
    cursor_after_kept(expression);
    handed_over = true;
}

bool flags_pending() {
    return break_pending || continue_pending || stop_requested;
}

// A run's way on after its statement failed: the checks come first.
int statement_failed() {
    return flags_pending() ? finish_run() : fail_run();
}

// After a statement that went its usual way: no break or continue is pending
// then, as neither is compiled and nothing but compiled statements ran.
bool stop_pending() {
    return stop_requested != 0;
}

int run_statement(const Statement& st);

int run_statements_of(uint32_t s) {
    StackValue discarded;
    for (; s != NO_STATEMENT; s = statements[s].next) {
        const Statement& st = statements[s];
        if (st.kind == STATEMENT_EXPRESSION) {
            bool ok = run_kept_expression(st.expression, &discarded);
            if (ok && !stop_pending()) continue;
            hand_over_after(st.expression);
            return ok ? finish_run() : statement_failed();
        }
        if (st.kind == STATEMENT_EMPTY) {
            if (!stop_pending()) continue;
            hand_over(st.end);
            return finish_run();
        }
        int ok = run_statement(st);
        if (!handed_over) continue;  // a statement not handed over has succeeded
        if (!ok) return statement_failed();
        return st.braces == 0 ? finish_run() : statements_from(st.braces);
    }
    return finish_run();
}

// A body, as run_block runs a nested one.
int run_body(uint32_t first) {
    body_depth++;
    run_depth++;
    int ok = run_statements_of(first);
    body_depth--;
    return ok;
}

int run_values(uint32_t s) {
    StackValue discarded;
    for (; s != NO_STATEMENT; s = statements[s].next) {
        if (run_kept_expression(statements[s].expression, &discarded)) continue;
        hand_over_after(statements[s].expression);
        return 0;
    }
    return 1;
}

// The condition's truth in *truth; 0 after a failure.
int run_condition(uint32_t expression, bool* truth) {
    StackValue pair;
    if (!run_kept_expression(expression, &pair)) {
        hand_over_after(expression);
        return 0;
    }
    *truth = pair.value != 0;
    return 1;
}

int run_if(const Statement& st) {
    bool truth;
    if (!run_condition(st.expression, &truth)) return 0;
    if (!truth) return st.has_else ? run_body(st.other) : 1;
    int ok = run_body(st.body);
    if (!handed_over) return 1;
    if (!ok) return 0;
    // exec_if's way on from the end of the then part.
    if (read_word() != KW_ELSE) {
        push_back();
        return 1;
    }
    return skip_statement();
}

enum Round { ROUND_FAILED, ROUND_LAST, ROUND_NEXT };

// One run of a loop's body, as the executor's run_round. A body handed over
// ends with a failure or with a stop requested, which ends the loop.
Round run_round(const Statement& st) {
    loop_depth++;
    int ok = run_body(st.body);
    loop_depth--;
    count_round();
    if (!ok) return ROUND_FAILED;
    if (!stop_requested && !handed_over) return ROUND_NEXT;
    if (!handed_over) hand_over(st.end);
    return ROUND_LAST;
}

// The executor evaluates the condition of a for loop before the increment
// too, and steps over the increment before the body.
int run_loop(const Statement& st) {
    if (!run_values(st.list)) return 0;
    bool evaluate_increment = false;
    for (;;) {
        bool truth = true;
        // Before the increment the condition's value is not looked at: a pure
        // one need not run.
        bool unused = st.other != NO_STATEMENT && evaluate_increment;
        if (st.expression != NO_EXPRESSION && !(unused && st.pure_condition) && !run_condition(st.expression, &truth))
            return 0;
        if (st.other != NO_STATEMENT) {
            if (evaluate_increment) {
                if (!run_values(st.other)) return 0;
                evaluate_increment = false;
                continue;
            }
            evaluate_increment = true;
        }
        if (!truth) {
            set_cursor(st.end);
            return 1;
        }
        Round round = run_round(st);
        if (round != ROUND_NEXT) return round == ROUND_LAST;
    }
}

int run_statement(const Statement& st) {
    switch (st.kind) {
        case STATEMENT_IF: return run_if(st);
        case STATEMENT_LOOP: return run_loop(st);
        default: break;
    }
    return 1;
}

}  // namespace

void forget_compiled_loops() {
    statements_used = 0;
    memset(loop_at, 0, sizeof loop_at);
    loops_for_stream = code_stream_generation;
}

bool run_compiled_loop(uint64_t keyword, int* result) {
    if (!keep_parsed_expressions || pushed_back || code_pos > CODE_STREAM_SIZE) return false;
    // With the ValueStack this full, the executor evaluates without kept parses.
    if (stack_top + 2 >= VALUE_STACK_SIZE) return false;
    if (loops_for_stream != code_stream_generation) forget_compiled_loops();
    uint32_t& entry = loop_at[code_pos];
    if (entry == 0) entry = compile_loop(keyword);
    if (entry == LOOP_NOT_COMPILED) return false;
    const Statement& loop = statements[entry - 1];
    if (body_depth + loop.depth > STATEMENT_NESTING_MAX) return false;
    // A loop run by the executor while it finishes a compiled one.
    bool outer = handed_over;
    handed_over = false;
    *result = run_statement(loop);
    handed_over = outer;
    return true;
}
