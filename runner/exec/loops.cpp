// Compiled loops. On the first visit of a for or while statement the whole
// statement is read ahead, the way the executor reads it when every branch is
// taken, and written as one loop program (evaluator.h): the kept program of
// each expression in the order the executor runs them, with jumps for the
// branches and the rounds, the braces counted and the place where each run
// ends found once. Its rounds then run from that program.
//
// The program does what the executor does, in the same order with the same
// values: a stop request is looked at in the same places (no break or
// continue is pending inside it: neither is compiled) and the rounds are
// counted the same way. Where the executor goes on from a place that depends
// on the cursor (after a failure, or once a stop was requested), the program
// stops at a hand-over record: the cursor is put where the executor would
// have it, the depths are set as they would be there, and the executor
// finishes each statement around that place, from the innermost run out.
//
// A loop is run by the executor when it is not compiled: one with a
// declaration, break, continue, exit or stray else in it, one whose
// expressions do not all parse, one that the program ends inside, and one
// entered too deep for the nesting cap.
//
// Bounds: pools of 32,768 runs (16 bytes), 32,768 hand-over records (48
// bytes) and 32,768 loops (40 bytes), one entry per code-stream position
// (4 bytes) and the evaluator's pool of loop steps: 3.5 MB here. A loop that
// does not fit any more is run by the executor.
#include "loops.h"

#include <cstring>

#include "../frontend/codestream.h"
#include "evaluator.h"
#include "executor.h"
#include "host.h"
#include "run_state.h"
#include "valuestack.h"

namespace {

constexpr uint32_t NONE = ~uint32_t(0);  // no run, record or expression
constexpr uint32_t POOL_SIZE = CODE_STREAM_SIZE;

// How a run is part of the statement around it.
enum Via : uint8_t { VIA_THEN, VIA_ELSE, VIA_BODY };

// A statement body as run_block runs it.
struct Run {
    uint32_t parent;  // the run of the statement around it; NONE: that statement is the loop compiled
    uint32_t braces;  // braces of the parent run still open after that statement
    uint16_t level;   // bodies it is inside, its own included, from the loop compiled
    uint16_t loops;   // loop bodies it is inside, its own included
    Via via;
};

// Where a loop program stopped or an expression failed.
struct HandOver {
    uint32_t run;     // the run of the step; NONE: the header or the body of the loop compiled
    uint32_t braces;  // after a loop round: braces of that run still open after the loop
    uint32_t kept;    // the expression; NONE: the cursor is `at`
    bool after_round;
    CodeCursor at;
};

struct CompiledLoop {
    uint32_t start;  // its program
    uint32_t depth;  // levels of bodies inside, the body's own included
    CodeCursor end;      // where the loop ends
};

static_assert(sizeof(Run) <= 16 && sizeof(HandOver) <= 48 && sizeof(CompiledLoop) <= 40, "the bounds stated above");

Run runs[POOL_SIZE];
uint32_t runs_used;
HandOver records[POOL_SIZE];
uint32_t records_used;
CompiledLoop loops[POOL_SIZE];
uint32_t loops_used;
uint32_t loop_at[CODE_STREAM_SIZE + 1];  // loop + 1 whose keyword ends just before; 0: not tried
uint64_t loops_for_stream;               // code_stream_generation they belong to
constexpr uint32_t LOOP_NOT_COMPILED = NONE;

// --- compiling --------------------------------------------------------------

uint32_t new_run(uint32_t parent, Via via, uint32_t braces) {
    if (runs_used >= POOL_SIZE) return NONE;
    uint16_t level = parent == NONE ? 1 : (uint16_t)(runs[parent].level + 1);
    uint16_t inside = parent == NONE ? 0 : runs[parent].loops;
    runs[runs_used] = Run{parent, braces, level, (uint16_t)(inside + (via == VIA_BODY)), via};
    return runs_used++;
}

uint32_t new_record(uint32_t run, uint32_t kept) {
    if (records_used >= POOL_SIZE) return NONE;
    records[records_used] = HandOver{run, 0, kept, false, cursor_now()};
    return records_used++;
}

// The expression that starts with `first`, kept, added to the program.
bool add_expression(uint64_t first, uint32_t run, uint32_t* record) {
    uint32_t kept;
    if (!keep_expression(first, &kept)) return false;
    *record = new_record(run, kept);
    return *record != NONE && add_loop_expression(kept, *record);
}

bool add_value(uint64_t first, uint32_t run) {
    uint32_t record;
    return add_expression(first, run, &record) && add_loop_step(PROGRAM_DROP, 0);
}

bool compile_statement(uint64_t keyword, uint32_t run, uint32_t braces, uint32_t* depth);

// The executor's look at a stop request before a statement begins, with the
// cursor still before the statement's first word.
bool add_statement_check(uint32_t run, const CodeCursor& before) {
    uint32_t record = new_record(run, NONE);
    if (record == NONE) return false;
    records[record].at = before;
    return add_loop_step(PROGRAM_CHECK_STOP, record);
}

// Run `run` from the cursor, read as statements_from reads a nested one.
bool compile_run(uint32_t run, uint32_t* depth) {
    if (run == NONE || runs[run].level > STATEMENT_NESTING_MAX) return false;
    *depth = 1;
    int64_t braces = 0;
    for (;;) {
        CodeCursor before = cursor_now();
        uint64_t c = read_word();
        if (c == CODE_NONE) return false;
        if (c == OP_LBRACE) {
            braces++;
            continue;
        }
        if (c == OP_RBRACE) {
            if (--braces < 0) return false;
            if (braces > 0) continue;
            end_run_at_brace();
            return true;
        }
        if (c == OP_SEMICOLON && braces == 0) return true;
        uint32_t inner = 0;
        if (c != OP_SEMICOLON && !add_statement_check(run, before)) return false;
        if (c == OP_SEMICOLON) {
            uint32_t record = new_record(run, NONE);
            if (record == NONE || !add_loop_step(PROGRAM_CHECK_STOP, record)) return false;
        } else if (c == KW_IF || c == KW_FOR || c == KW_WHILE) {
            if (!compile_statement(c, run, (uint32_t)braces, &inner)) return false;
        } else if ((c & (CODE_KEYWORD | CODE_TYPE)) != 0) {
            return false;  // a declaration, break, continue, exit or else
        } else {
            uint32_t record;
            if (!add_expression(c, run, &record) || !add_loop_step(PROGRAM_END_STATEMENT, record)) return false;
            if (read_word() != OP_SEMICOLON) return false;
        }
        if (1 + inner > *depth) *depth = 1 + inner;
        if (braces == 0) return true;
    }
}

// A for header's list from its first word *w to the word `end`, each value
// dropped.
bool compile_list(uint64_t* w, uint64_t end, uint32_t run) {
    for (;;) {
        if (!add_value(*w, run)) return false;
        *w = read_word();
        if (*w == end) return true;
        if (*w != OP_COMMA) return false;
        *w = read_word();
    }
}

// `(` condition `)`, the condition added to the program.
bool compile_condition(uint32_t run) {
    uint32_t record;
    return read_word() == OP_LPAREN && add_expression(read_word(), run, &record) && read_word() == OP_RPAREN;
}

bool compile_if(uint32_t run, uint32_t braces, uint32_t* depth) {
    if (!compile_condition(run)) return false;
    uint32_t unless = loop_program_size();
    if (!add_loop_step(PROGRAM_UNLESS, 0) || !compile_run(new_run(run, VIA_THEN, braces), depth)) return false;
    if (!else_follows()) {
        set_loop_jump(unless, loop_program_size());
        return true;
    }
    uint32_t jump = loop_program_size();
    uint32_t else_depth;
    if (!add_loop_step(PROGRAM_JUMP, 0)) return false;
    set_loop_jump(unless, loop_program_size());
    if (!compile_run(new_run(run, VIA_ELSE, braces), &else_depth)) return false;
    set_loop_jump(jump, loop_program_size());
    if (else_depth > *depth) *depth = else_depth;
    return true;
}

// A loop is written as
//         initialisation            (for)
//         jump FIRST                (for)
//   NEXT: condition, dropped        (for with an increment)
//         increment                 (for)
//  FIRST: condition, unless EXIT
//         body
//         round
//         jump NEXT
//   EXIT:
// as the executor evaluates a for loop's condition before the increment too,
// and steps over the increment before the first body. A condition that can
// neither fail nor change anything is left out where its value is not used.
bool compile_loop_statement(uint64_t keyword, uint32_t run, uint32_t braces, uint32_t* depth) {
    uint32_t first_jump = NONE, next = loop_program_size(), condition = NONE, record;
    uint64_t condition_word = CODE_NONE;
    CodeCursor condition_at{};
    if (keyword == KW_WHILE) {
        if (read_word() != OP_LPAREN) return false;
        condition_word = read_word();
        condition_at = cursor_now();
        if (!keep_expression(condition_word, &condition) || read_word() != OP_RPAREN) return false;
    } else {
        if (read_word() != OP_LPAREN) return false;
        uint64_t w = read_word();
        if (w == CODE_NONE || (w != OP_SEMICOLON && !compile_list(&w, OP_SEMICOLON, run))) return false;
        first_jump = loop_program_size();
        if (!add_loop_step(PROGRAM_JUMP, 0)) return false;
        next = loop_program_size();
        w = read_word();
        if (w == CODE_NONE) return false;
        if (w != OP_SEMICOLON) {
            condition_word = w;
            condition_at = cursor_now();
            if (!keep_expression(w, &condition) || read_word() != OP_SEMICOLON) return false;
        }
        w = read_word();
        if (w != OP_RPAREN) {
            if (condition != NONE && !kept_expression_pure(condition)) {
                CodeCursor after = cursor_now();
                set_cursor(condition_at);
                bool added = add_value(condition_word, run);
                set_cursor(after);
                if (!added) return false;
            }
            if (!compile_list(&w, OP_RPAREN, run)) return false;
        }
        set_loop_jump(first_jump, loop_program_size());
    }
    uint32_t unless = NONE;
    if (condition != NONE) {
        CodeCursor after = cursor_now();
        set_cursor(condition_at);
        bool added = add_expression(condition_word, run, &record);
        set_cursor(after);
        unless = loop_program_size();
        if (!added || !add_loop_step(PROGRAM_UNLESS, 0)) return false;
    }
    if (!compile_run(new_run(run, VIA_BODY, braces), depth)) return false;
    uint32_t leave = new_record(run, NONE);
    if (leave == NONE || !add_loop_step(PROGRAM_ROUND, leave) || !add_loop_step(PROGRAM_JUMP, next)) return false;
    records[leave].after_round = true;
    records[leave].braces = braces;
    if (unless != NONE) set_loop_jump(unless, loop_program_size());
    return true;
}

bool compile_statement(uint64_t keyword, uint32_t run, uint32_t braces, uint32_t* depth) {
    if (keyword == KW_IF) return compile_if(run, braces, depth);
    return compile_loop_statement(keyword, run, braces, depth);
}

// The loop whose keyword was read last, compiled from a copy of the cursor.
uint32_t compile_loop(uint64_t keyword) {
    CodeCursor at = cursor_now();
    uint32_t used[] = {runs_used, records_used, loop_program_size()};
    uint32_t depth = 0;
    uint32_t start = loop_program_size();
    bool ok = loops_used < POOL_SIZE && compile_statement(keyword, NONE, 0, &depth) && add_loop_step(PROGRAM_DONE, 0);
    CodeCursor end = cursor_now();
    set_cursor(at);
    if (!ok) {
        runs_used = used[0];
        records_used = used[1];
        drop_loop_programs(used[2]);
        return LOOP_NOT_COMPILED;
    }
    loops[loops_used] = CompiledLoop{start, depth, end};
    return ++loops_used;
}

// --- handing over ---------------------------------------------------------------

// A run's way on after its statement failed: the checks come first.
int statement_failed() {
    return (break_pending || continue_pending || stop_requested) ? finish_run() : fail_run();
}

// A run's way on after its statement succeeded, `braces` still open.
int statement_done(uint32_t braces) {
    return braces == 0 ? finish_run() : statements_from(braces);
}

struct Depths {
    uint32_t body, run, loop;
};

// The rest of the loop compiled, by the executor, from where its program
// failed (`failed`) or stopped at `record`. `outside` are the depths the
// loop was entered with.
int hand_over(const HandOver& record, bool failed, const Depths& outside) {
    if (record.kept != NONE)
        cursor_after_kept(record.kept);
    else
        set_cursor(record.at);
    uint32_t run = record.run;
    if (run == NONE) return failed ? 0 : 1;
    body_depth = outside.body + runs[run].level;
    run_depth = outside.run + runs[run].level;
    loop_depth = outside.loop + runs[run].loops;
    int ok = failed ? statement_failed() : record.after_round ? statement_done(record.braces) : finish_run();
    for (;;) {
        body_depth--;  // the end of run_block
        const Run& r = runs[run];
        if (r.via == VIA_THEN && ok) {
            // exec_if's way on from the end of its then part.
            if (else_follows()) ok = skip_statement();
        } else if (r.via == VIA_BODY) {
            // The end of a loop round that ends the loop: it failed, or a stop
            // was requested.
            loop_depth--;
            count_round();
        }
        if (r.parent == NONE) return ok;
        run = r.parent;
        ok = ok ? statement_done(r.braces) : statement_failed();
    }
}

}  // namespace

void forget_compiled_loops() {
    runs_used = records_used = loops_used = 0;
    drop_loop_programs(0);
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
    const CompiledLoop& loop = loops[entry - 1];
    if (body_depth + loop.depth > STATEMENT_NESTING_MAX) return false;
    Depths outside{body_depth, run_depth, loop_depth};
    uint32_t record = NONE;
    LoopRun run = run_loop_program(loop.start, &record);
    if (run == LOOP_RUN_DONE) {
        set_cursor(loop.end);
        *result = 1;
    } else {
        *result = hand_over(records[record], run == LOOP_RUN_FAILED, outside);
    }
    return true;
}
