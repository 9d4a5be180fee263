// Compiled loops. On the first visit of a for or while statement the whole
// statement is read ahead, the way the executor reads it when every branch is
// taken, and written as one loop program (evaluator.h): the kept program of
// each expression in the order the executor runs them, with jumps for the
// branches, the rounds, break and continue, the braces counted and the place
// where each run ends found once. Its rounds then run from that program.
//
// The program does what the executor does, in the same order with the same
// values: a stop request is looked at in the same places and the rounds are
// counted the same way. A break or continue is a jump: the words the runs
// around it would read on the way out with the flag pending (an else part
// stepped over, `;`, braces) are read while compiling, and so is where the
// executor's step over a body or branch ends. Where the executor goes on
// from a place that depends on the cursor (after a failure, or once a stop
// was requested, also by exit), the program stops at the record of that
// place: the cursor is put where the executor's would be, and the statements
// around it are wound down from the innermost run out (an else part stepped
// over, a round counted) as the executor winds them. A declaration, a stray
// else or another keyword that begins no statement is a step that fails
// there.
//
// A loop is run by the executor when it is not compiled: one whose
// expressions do not all parse, one whose way out of a break or continue
// would begin a statement or meet a fault, one with a body or branch whose
// step-over meets a fault or ends elsewhere than its reading, one that the
// program ends inside, and one entered too deep for the nesting cap.
//
// Bounds: pools of 32,768 runs (16 bytes), 32,768 stop records (48
// bytes) and 32,768 loops (40 bytes), one entry per code-stream position
// (places.h), 32,768 break jumps and round starts (8 bytes) and the
// evaluator's pool of loop steps: 3.8 MB here. A loop that does not fit any
// more is run by the executor.
#include "loops.h"

#include <cstring>

#include "../frontend/codestream.h"
#include "evaluator.h"
#include "step_loop.h"
#include "executor.h"
#include "host.h"
#include "places.h"
#include "run_state.h"
#include "valuestack.h"

namespace {

constexpr uint32_t NONE = ~uint32_t(0);  // no run, record or expression
constexpr uint32_t POOL_SIZE = CODE_STREAM_SIZE;

// A statement body as run_block runs it.
struct Run {
    uint32_t parent;  // the run of the statement around it; NONE: that statement is the loop compiled
    uint32_t braces;  // braces of the parent run still open after that statement
    uint16_t level;   // bodies it is inside, its own included, from the loop compiled
    uint16_t loops;   // loop bodies it is inside, its own included
    Via via;
};

// Where a loop program stopped or an expression failed.
struct StopRecord {
    uint32_t run;     // the run of the step; NONE: the header or the body of the loop compiled
    uint32_t kept;    // the expression; NONE: the cursor is `at`
    bool exit_plain;  // an exit without a value stopped here
    CodeCursor at;
};

struct CompiledLoop {
    uint32_t start;  // its program
    uint32_t depth;  // levels of bodies inside, the body's own included
    CodeCursor end;      // where the loop ends
};

static_assert(sizeof(Run) <= 16 && sizeof(StopRecord) <= 48 && sizeof(CompiledLoop) <= 40, "the bounds stated above");

Run runs[POOL_SIZE];
uint32_t runs_used;
StopRecord records[POOL_SIZE];
uint32_t records_used;
CompiledLoop loops[POOL_SIZE];
uint32_t loops_used;
uint64_t loops_epoch;  // places_epoch() the loops belong to
constexpr uint32_t LOOP_NOT_COMPILED = NONE;

// --- compiling --------------------------------------------------------------

// While a loop is compiled: the deepest level of bodies any way through it
// reaches, the steps that a break jumps from to its loop's end (patched
// once that end is known), and the step each loop body's next round begins
// at, by the body's run.
uint32_t deepest_level;
uint32_t break_jumps[POOL_SIZE];
uint32_t break_jumps_used;
uint32_t next_round_at[POOL_SIZE];

// Where the last step that looks at a stop request ends, and the last place
// a jump goes to.
uint32_t checked_at, labelled_at;

uint32_t label_here() {
    labelled_at = loop_program_size();
    return labelled_at;
}

bool add_check(LoopStepKind kind, uint32_t record) {
    bool added = kind == PROGRAM_END_STATEMENT ? add_loop_statement_end(record) : add_loop_step(kind, record);
    if (!added) return false;
    checked_at = loop_program_size();
    return true;
}

void reach_level(uint32_t level) {
    if (level > deepest_level) deepest_level = level;
}

uint32_t run_level(uint32_t run) {
    return run == NONE ? 0 : runs[run].level;
}

uint32_t new_run(uint32_t parent, Via via, uint32_t braces) {
    if (runs_used >= POOL_SIZE) return NONE;
    uint16_t level = (uint16_t)(run_level(parent) + 1);
    uint16_t inside = parent == NONE ? 0 : runs[parent].loops;
    runs[runs_used] = Run{parent, braces, level, (uint16_t)(inside + (via == VIA_BODY)), via};
    reach_level(level);
    return runs_used++;
}

uint32_t new_record(uint32_t run, uint32_t kept) {
    if (records_used >= POOL_SIZE) return NONE;
    records[records_used] = StopRecord{run, kept, false, cursor_now()};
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

bool compile_statement(uint64_t keyword, uint32_t run, uint32_t braces);

// The executor's look at a stop request before a statement begins, with the
// cursor still before the statement's first word.
// Right after another look, with no way into the program between them, the
// one look serves both.
bool add_statement_check(uint32_t run, const CodeCursor& before) {
    if (checked_at == loop_program_size() && labelled_at != checked_at) return true;
    uint32_t record = new_record(run, NONE);
    if (record == NONE) return false;
    records[record].at = before;
    return add_check(PROGRAM_CHECK_STOP, record);
}

// Where stepping over the statement from `start` ends, when it meets no
// fault; the levels it goes through, from a statement at `level`, are
// reached.
bool step_over_end(const CodeCursor& start, uint32_t level, CodeCursor* end) {
    CodeCursor at = cursor_now();
    set_cursor(start);
    uint32_t depth = 0;
    bool clean = step_over_cleanly(&depth);
    *end = cursor_now();
    set_cursor(at);
    reach_level(level + depth);
    return clean;
}

// Where the next read of a cursor reads, when that word is the code
// stream's own (a word given back is the one before the position).
bool next_read(const CodeCursor& c, uint64_t* pos) {
    *pos = c.pos;
    if (!c.pushed_back) return true;
    if (c.pos == 0 || c.pos > code_count || code_stream[c.pos - 1].code != c.code) return false;
    *pos = c.pos - 1;
    return true;
}

// Whether two cursors read the same words from here on.
bool same_place(const CodeCursor& a, const CodeCursor& b) {
    uint64_t pa, pb;
    if (next_read(a, &pa) && next_read(b, &pb)) return pa == pb;
    return a.pos == b.pos && a.code == b.code && a.pushed_back == b.pushed_back;
}

// A body or branch is read as run once and stepped over where it is not
// run: both must end where the executor's would, which the compiled program
// relies on when it goes on after it.
bool ends_alike(const CodeCursor& start, uint32_t level) {
    CodeCursor stepped;
    return step_over_end(start, level, &stepped) && same_place(stepped, cursor_now());
}

// An exit, from its header: the value (kept on the ValueStack as the exit
// value) must end the statement.
bool compile_exit(uint32_t run) {
    const Header& h = statement_header(KW_EXIT);
    const HeaderList& value = h.lists[0];
    if (!h.plain_exit) {
        if (value.end != LIST_READ) return false;
        const HeaderPart& part = header_part(value, 0);
        go_to(part.at);
        uint32_t record;
        if (!add_expression(part.first, run, &record) || !add_loop_step(PROGRAM_PUSH, 0)) return false;
    }
    go_to(h.end);
    // The executor leaves nothing more to read after exit.
    uint32_t stop = new_record(run, NONE);
    if (stop == NONE) return false;
    records[stop].at.pos = code_count;
    records[stop].exit_plain = h.plain_exit;
    return add_loop_step(PROGRAM_STOP, stop);
}

// A break or continue read last: the cursor is moved where the runs around
// it leave it, read as the executor reads them with the flag pending, down
// to the innermost loop's body, whose run is *body. false where that way is
// not plain: a word that would begin a statement, a fault, the end of the
// program.
bool read_way_out(uint64_t keyword, uint32_t run, uint32_t* body) {
    for (;;) {
        const Run& r = runs[run];
        if (r.via == VIA_BODY) {
            *body = run;
            return true;
        }
        if (r.via == VIA_THEN) {
            // exec_if's look for else after its then part.
            uint64_t w;
            if (read_run_item(&w) == RUN_END) return false;
            if (w == KW_ELSE) {
                CodeCursor end;
                if (!step_over_end(cursor_now(), r.level - 1u, &end)) return false;
                set_cursor(end);
            } else {
                push_back();
            }
        }
        // The run around the if goes on after it, and ends at its next step
        // (continue's flag passes over a word that begins a statement).
        RunReading around{r.braces, true, {}};
        run = r.parent;
        if (run_ends_after_statement(around)) continue;
        RunItem item;
        uint64_t w;
        RunStep step = read_run_step(&around, &item, &w);
        if (step == AT_PROGRAM_END || (step == AT_STATEMENT && keyword != KW_CONTINUE)) return false;
    }
}

// A break or continue: the round of its loop is counted, and a break then
// leaves the loop (the executor's step over the body ends where the
// compiled body ends), a continue begins the next round.
bool compile_loop_keyword(uint64_t keyword, uint32_t run) {
    CodeCursor after = cursor_now();
    uint32_t body;
    bool plain = read_way_out(keyword, run, &body);
    uint32_t leave = plain ? new_record(runs[body].parent, NONE) : NONE;
    set_cursor(after);
    if (leave == NONE) return false;
    if (keyword == KW_CONTINUE) return add_loop_round(leave, next_round_at[body]);
    if (!add_loop_step(PROGRAM_ROUND, leave)) return false;
    if (break_jumps_used >= POOL_SIZE) return false;
    break_jumps[break_jumps_used++] = loop_program_size();
    return add_loop_step(PROGRAM_JUMP, 0);
}

// A statement that only fails: a declaration after the first statement,
// an else without its if, a keyword that begins no statement.
bool compile_fault(RunItem item, uint32_t run) {
    uint32_t record = new_record(run, NONE);
    return record != NONE && add_loop_fault(misplaced_fault(item), current_line, record);
}

// Run `run` from the cursor, read as statements_from reads a nested one.
// After a statement that the run never goes on from (break, continue, exit,
// a fault) the rest of it is only stepped over, as nothing of it runs.
bool compile_run(uint32_t run) {
    if (run == NONE || runs[run].level > STATEMENT_NESTING_MAX) return false;
    CodeCursor start = cursor_now();
    RunReading reading{0, true, {}};
    for (;;) {
        RunItem item;
        uint64_t c;
        RunStep step = read_run_step(&reading, &item, &c);
        if (step == AT_RUN_END) return true;
        if (step == AT_PROGRAM_END || step == AT_BRACE_TOO_MANY) return false;
        if (step == AT_EMPTY_STATEMENT) {
            uint32_t record = new_record(run, NONE);
            if (record == NONE || !add_check(PROGRAM_CHECK_STOP, record)) return false;
        } else if (!add_statement_check(run, reading.step_at)) {
            return false;
        } else if (item == RUN_IF || item == RUN_FOR || item == RUN_WHILE) {
            if (!compile_statement(c, run, (uint32_t)reading.braces)) return false;
        } else if (item == RUN_EXPRESSION) {
            uint32_t record;
            if (!add_expression(c, run, &record) || !add_check(PROGRAM_END_STATEMENT, record)) return false;
            if (!statement_end_follows()) return false;
        } else {
            // A statement that the run never goes on from: the rest of the
            // run is stepped over.
            bool compiled = item == RUN_BREAK || item == RUN_CONTINUE ? compile_loop_keyword(c, run)
                            : item == RUN_EXIT                        ? compile_exit(run)
                                                                      : compile_fault(item, run);
            CodeCursor end;
            if (!compiled || !step_over_end(start, runs[run].level - 1u, &end)) return false;
            set_cursor(end);
            return true;
        }
        if (run_ends_after_statement(reading)) return true;
    }
}

// A list of a header read to its end, each value dropped.
bool compile_list(const HeaderList& list, uint32_t run) {
    if (list.end != LIST_READ) return false;
    for (uint32_t i = 0; i < list.count; i++) {
        const HeaderPart& part = header_part(list, i);
        go_to(part.at);
        if (!add_value(part.first, run)) return false;
    }
    go_to(list.after);
    return true;
}

// The condition of a header read to its end, kept: *kept names it.
bool keep_condition(const HeaderList& list, uint32_t* kept) {
    if (list.end != LIST_READ) return false;
    const HeaderPart& part = header_part(list, 0);
    go_to(part.at);
    if (!keep_expression(part.first, kept)) return false;
    go_to(list.after);
    return true;
}

// The condition of an if added to the program.
bool compile_condition(uint32_t run) {
    const Header& h = statement_header(KW_IF);
    const HeaderList& list = h.lists[0];
    if (!h.opened || list.end != LIST_READ) return false;
    const HeaderPart& part = header_part(list, 0);
    go_to(part.at);
    uint32_t record;
    if (!add_expression(part.first, run, &record)) return false;
    go_to(list.after);
    return true;
}

// A then or else part, which ends where its step-over would.
bool compile_branch(uint32_t run, Via via, uint32_t braces) {
    CodeCursor start = cursor_now();
    return compile_run(new_run(run, via, braces)) && ends_alike(start, run_level(run));
}

bool compile_if(uint32_t run, uint32_t braces) {
    if (!compile_condition(run)) return false;
    uint32_t unless;
    if (!add_loop_unless(&unless) || !compile_branch(run, VIA_THEN, braces)) return false;
    if (!else_follows()) {
        set_loop_jump(unless, label_here());
        return true;
    }
    uint32_t jump = loop_program_size();
    if (!add_loop_step(PROGRAM_JUMP, 0)) return false;
    set_loop_jump(unless, label_here());
    if (!compile_branch(run, VIA_ELSE, braces)) return false;
    set_loop_jump(jump, label_here());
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
// A continue counts the round and jumps to NEXT, a break counts it and
// jumps to EXIT. *end is where the executor's step over the body ends.
bool compile_loop_statement(uint64_t keyword, uint32_t run, uint32_t braces, CodeCursor* end) {
    const Header& h = statement_header(keyword);
    if (!h.opened) return false;
    uint32_t first_jump = NONE, next = label_here(), condition = NONE, record;
    const HeaderList* condition_list;
    if (keyword == KW_WHILE) {
        condition_list = &h.lists[0];
        if (!keep_condition(*condition_list, &condition)) return false;
    } else {
        condition_list = &h.lists[1];
        const HeaderList& increment = h.lists[2];
        if (!compile_list(h.lists[0], run)) return false;
        first_jump = loop_program_size();
        if (!add_loop_step(PROGRAM_JUMP, 0)) return false;
        next = label_here();
        if (condition_list->end != LIST_READ || increment.end != LIST_READ) return false;
        if (condition_list->count != 0 && !keep_condition(*condition_list, &condition)) return false;
        if (increment.count != 0) {
            if (condition != NONE && !kept_expression_pure(condition) && !compile_list(*condition_list, run))
                return false;
            if (!compile_list(increment, run)) return false;
        }
        set_loop_jump(first_jump, label_here());
    }
    // A condition fixed true is left out: it can neither fail nor change anything.
    if (condition != NONE && kept_expression_true(condition)) condition = NONE;
    uint32_t unless = NONE;
    if (condition != NONE) {
        const HeaderPart& part = header_part(*condition_list, 0);
        go_to(part.at);
        if (!add_expression(part.first, run, &record) || !add_loop_unless(&unless)) return false;
    }
    go_to(h.end);
    CodeCursor body_at = cursor_now();
    if (!step_over_end(body_at, run_level(run), end)) return false;
    uint32_t body = new_run(run, VIA_BODY, braces);
    if (body == NONE) return false;
    next_round_at[body] = next;
    uint32_t breaks = break_jumps_used;
    if (!compile_run(body)) return false;
    uint32_t leave = new_record(run, NONE);
    if (leave == NONE || !add_loop_round(leave, next)) return false;
    uint32_t exit = label_here();
    if (unless != NONE) set_loop_jump(unless, exit);
    for (uint32_t i = breaks; i < break_jumps_used; i++) set_loop_jump(break_jumps[i], exit);
    break_jumps_used = breaks;
    return true;
}

bool compile_statement(uint64_t keyword, uint32_t run, uint32_t braces) {
    if (keyword == KW_IF) return compile_if(run, braces);
    CodeCursor end;
    // A loop inside goes on where its step-over ends, as the executor's
    // would when its condition is false or a break left it.
    if (!compile_loop_statement(keyword, run, braces, &end)) return false;
    if (!same_place(end, cursor_now())) return false;
    return true;
}

// The loop whose keyword was read last, compiled from a copy of the cursor.
uint32_t compile_loop(uint64_t keyword) {
    CodeCursor at = cursor_now();
    uint32_t used[] = {runs_used, records_used, loop_program_size()};
    uint32_t start = loop_program_size();
    deepest_level = 0;
    break_jumps_used = 0;
    checked_at = labelled_at = NONE;
    CodeCursor end;
    bool ok = loops_used < POOL_SIZE && compile_loop_statement(keyword, NONE, 0, &end) &&
              add_loop_step(PROGRAM_DONE, 0);
    set_cursor(at);
    if (!ok) {
        runs_used = used[0];
        records_used = used[1];
        drop_loop_programs(used[2]);
        return LOOP_NOT_COMPILED;
    }
    loops[loops_used] = CompiledLoop{start, deepest_level, end};
    return ++loops_used;
}

// --- winding down ------------------------------------------------------------------

// Where the program failed (`failed`) or stopped at `record`: the cursor is
// put where the executor's would be, and the statements around that place
// are wound down from the innermost run out as the executor winds them once
// a stop was requested or a run failed (no break or continue is pending in
// a compiled loop): a then part looks for its else part and steps over it,
// a loop body counts its round, and a failed run ends as done when a stop
// was requested by then (the round bound). The loop compiled itself gives
// its outcome to the run it is in.
int wind_down_program(const StopRecord& record, bool failed) {
    if (record.kept != NONE)
        cursor_after_kept(record.kept);
    else
        set_cursor(record.at);
    if (record.exit_plain) exit_without_value = true;
    bool ok = !failed || (record.run != NONE && stop_requested);
    uint32_t outside = body_depth;
    for (uint32_t run = record.run; run != NONE;) {
        const Run& r = runs[run];
        if (r.via == VIA_THEN && ok) {
            body_depth = outside + r.level - 1u;  // the if's own level
            if (else_follows()) ok = skip_statement() != 0;
        } else if (r.via == VIA_BODY) {
            count_round();
        }
        run = r.parent;
        if (run != NONE && !ok) ok = stop_requested;
    }
    body_depth = outside;
    return ok;
}

}  // namespace

bool run_compiled_loop(uint64_t keyword, int* result) {
    if (!keep_parsed_expressions || pushed_back || code_pos > CODE_STREAM_SIZE) return false;
    // A loop begun while a break or continue is pending (no `;` after it)
    // has its runs end after their first statement: the executor runs it.
    if (break_pending || continue_pending) return false;
    // With the ValueStack this full, the executor evaluates without kept parses.
    if (stack_top + 2 >= VALUE_STACK_SIZE) return false;
    uint64_t now = places_epoch();
    if (loops_epoch != now) {
        runs_used = records_used = loops_used = 0;
        drop_loop_programs(0);
        loops_epoch = now;
    }
    uint32_t& entry = places[code_pos].loop;
    if (entry == 0) entry = compile_loop(keyword);
    if (entry == LOOP_NOT_COMPILED) return false;
    const CompiledLoop& loop = loops[entry - 1];
    if (body_depth + loop.depth > STATEMENT_NESTING_MAX) return false;
    uint32_t record = NONE;
    LoopRun run = run_loop_program(loop.start, &record);
    if (run == LOOP_RUN_DONE) {
        set_cursor(loop.end);
        *result = 1;
    } else {
        *result = wind_down_program(records[record], run == LOOP_RUN_FAILED);
    }
    return true;
}
