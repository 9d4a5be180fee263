// Loop programs. On the first visit of a for or while statement the
// statement reader reads the whole statement ahead (run_records.h), the way
// the executor reads it when every branch is taken, and its records are
// written here as one loop program (step_loop.h): the kept program of each
// expression in the order the executor runs them, with jumps for the
// branches, the rounds, break and continue. Its rounds then run from that
// program.
//
// The program does what the executor does, in the same order with the same
// values: a stop request is looked at in the same places and the rounds are
// counted the same way. A break or continue is a jump to where the records
// say the runs around it leave the cursor. Where the executor goes on from a
// place that depends on the cursor (after a failure, or once a stop was
// requested, also by exit), the program stops at the stop record of that
// place: the cursor is put where the executor's would be, and the statements
// around it are wound down from the innermost run out (an else part stepped
// over, a round counted) as the executor winds them. A declaration, a stray
// else or another keyword that begins no statement is a step that fails
// there.
//
// A loop is run by the executor when it has no program: one that has no
// records, one with a header or an expression that does not parse, one
// entered too deep for the nesting cap, and one that does not fit.
//
// Bounds: pools of 32,768 runs (8 bytes), 32,768 stop records (48 bytes)
// and 32,768 loops (40 bytes), one entry per code-stream position
// (places.h), 32,768 break jumps and round starts (8 bytes) and the
// evaluator's pool of loop steps: 3.4 MB here. A loop that does not fit any
// more is run by the executor.
#include "loop_programs.h"

#include <cstring>

#include "../frontend/codestream.h"
#include "evaluator.h"
#include "step_loop.h"
#include "executor.h"
#include "host.h"
#include "places.h"
#include "run_records.h"
#include "run_state.h"
#include "valuestack.h"

namespace {

constexpr uint32_t NONE = ~uint32_t(0);  // no run, record or expression
constexpr uint32_t POOL_SIZE = CODE_STREAM_SIZE;

// A statement body as run_block runs it.
struct Run {
    uint32_t parent;  // the run of the statement around it; NONE: that statement is the loop compiled
    uint16_t level;   // bodies it is inside, its own included, from the loop compiled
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
    CodeCursor end;  // where the loop ends
};

static_assert(sizeof(Run) <= 8 && sizeof(StopRecord) <= 48 && sizeof(CompiledLoop) <= 40, "the bounds stated above");

Run runs[POOL_SIZE];
uint32_t runs_used;
StopRecord records[POOL_SIZE];
uint32_t records_used;
CompiledLoop loops[POOL_SIZE];
uint32_t loops_used;
uint64_t loops_epoch;  // places_epoch() the loops belong to
constexpr uint32_t LOOP_NOT_COMPILED = NONE;

// --- writing -------------------------------------------------------------------

// While a loop is written: the steps that a break jumps from to its loop's
// end (patched once that end is known), and the step each loop body's next
// round begins at, by the body's run.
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

uint32_t run_level(uint32_t run) {
    return run == NONE ? 0 : runs[run].level;
}

uint32_t new_run(uint32_t parent, Via via) {
    if (runs_used >= POOL_SIZE) return NONE;
    runs[runs_used] = Run{parent, (uint16_t)(run_level(parent) + 1), via};
    return runs_used++;
}

uint32_t new_record(uint32_t run, uint32_t kept, const CodeCursor& at) {
    if (records_used >= POOL_SIZE) return NONE;
    records[records_used] = StopRecord{run, kept, false, at};
    return records_used++;
}

// The expression kept at `kept`, added to the program (its record goes on
// after its parse: no cursor).
bool add_kept(uint32_t kept, uint32_t run, uint32_t* record) {
    *record = new_record(run, kept, CodeCursor{});
    return *record != NONE && add_loop_expression(kept, *record);
}

// The expression that starts with `first`, kept, added to the program.
bool add_expression(uint64_t first, uint32_t run, uint32_t* record) {
    uint32_t kept;
    return keep_expression(first, &kept) && add_kept(kept, run, record);
}

bool add_value(uint64_t first, uint32_t run) {
    uint32_t record;
    return add_expression(first, run, &record) && add_loop_step(PROGRAM_DROP, 0);
}

// The executor's look at a stop request before a statement begins, with the
// cursor still before the statement's first word.
// Right after another look, with no way into the program between them, the
// one look serves both.
bool add_statement_check(uint32_t run, const HeaderPlace& before) {
    if (checked_at == loop_program_size() && labelled_at != checked_at) return true;
    uint32_t record = new_record(run, NONE, cursor_of(before));
    return record != NONE && add_check(PROGRAM_CHECK_STOP, record);
}

// An exit, from its header: the value (kept on the ValueStack as the exit
// value) must end the statement.
bool write_exit(const StepRecord& step, uint32_t run) {
    go_to(step.after);
    const Header& h = statement_header(KW_EXIT);
    const HeaderList& value = h.lists[0];
    if (!h.plain_exit) {
        if (value.end != LIST_READ) return false;
        const HeaderPart& part = header_part(value, 0);
        go_to(part.at);
        uint32_t record;
        if (!add_expression(part.first, run, &record) || !add_loop_step(PROGRAM_PUSH, 0)) return false;
    }
    // The executor leaves nothing more to read after exit.
    CodeCursor at = cursor_of(h.end);
    at.pos = code_count;
    uint32_t stop = new_record(run, NONE, at);
    if (stop == NONE) return false;
    records[stop].exit_plain = h.plain_exit;
    return add_loop_step(PROGRAM_STOP, stop);
}

// A break or continue: the round of its loop is counted, and a break then
// leaves the loop (the executor's step over the body ends where the
// program of the body ends), a continue begins the next round.
bool write_loop_keyword(const StepRecord& step, uint32_t run) {
    uint32_t body = run;
    while (runs[body].via != VIA_BODY) body = runs[body].parent;
    uint32_t leave = new_record(runs[body].parent, NONE, cursor_of(step.way_out));
    if (leave == NONE) return false;
    if (step.item == RUN_CONTINUE) return add_loop_round(leave, next_round_at[body]);
    if (!add_loop_step(PROGRAM_ROUND, leave)) return false;
    if (break_jumps_used >= POOL_SIZE) return false;
    break_jumps[break_jumps_used++] = loop_program_size();
    return add_loop_step(PROGRAM_JUMP, 0);
}

// A statement that only fails: a declaration after the first statement,
// an else without its if, a keyword that begins no statement.
bool write_fault(const StepRecord& step, uint32_t run) {
    uint32_t record = new_record(run, NONE, cursor_of(step.after));
    return record != NONE && add_loop_fault(misplaced_fault(step.item), step.after.line, record);
}

bool write_if(const StepRecord& step, uint32_t run);
bool write_loop(const StepRecord& step, uint32_t run);

// The steps of the run recorded at `recorded` (run_records.h), written for
// the run `run`, as statements_from runs a nested one.
bool write_run(uint32_t recorded, uint32_t run) {
    if (run == NONE) return false;
    for (uint32_t s = run_records[recorded].first_step; s != NO_RECORD; s = step_records[s].next) {
        const StepRecord& step = step_records[s];
        if (step.item == RUN_EMPTY) {
            uint32_t empty = new_record(run, NONE, cursor_of(step.after));
            if (empty == NONE || !add_check(PROGRAM_CHECK_STOP, empty)) return false;
            continue;
        }
        if (!add_statement_check(run, step.before)) return false;
        bool written;
        uint32_t expression;
        switch (step.item) {
            case RUN_IF: written = write_if(step, run); break;
            case RUN_FOR:
            case RUN_WHILE: written = write_loop(step, run); break;
            case RUN_EXPRESSION:
                written = add_kept(step.kept, run, &expression) && add_check(PROGRAM_END_STATEMENT, expression);
                break;
            case RUN_BREAK:
            case RUN_CONTINUE: written = write_loop_keyword(step, run); break;
            case RUN_EXIT: written = write_exit(step, run); break;
            default: written = write_fault(step, run); break;
        }
        if (!written) return false;
    }
    return true;
}

// A list of a header read to its end, each value dropped.
bool write_list(const HeaderList& list, uint32_t run) {
    if (list.end != LIST_READ) return false;
    for (uint32_t i = 0; i < list.count; i++) {
        const HeaderPart& part = header_part(list, i);
        go_to(part.at);
        if (!add_value(part.first, run)) return false;
    }
    return true;
}

// The condition of a header read to its end, kept: *kept names it.
bool keep_condition(const HeaderList& list, uint32_t* kept) {
    if (list.end != LIST_READ) return false;
    const HeaderPart& part = header_part(list, 0);
    go_to(part.at);
    return keep_expression(part.first, kept);
}

bool write_if(const StepRecord& step, uint32_t run) {
    go_to(step.after);
    const HeaderList& condition = statement_header(KW_IF).lists[0];
    const HeaderPart& part = header_part(condition, 0);
    go_to(part.at);
    uint32_t record, unless;
    if (!add_expression(part.first, run, &record) || !add_loop_unless(&unless)) return false;
    if (!write_run(step.runs[0], new_run(run, VIA_THEN))) return false;
    if (step.runs[1] == NO_RECORD) {
        set_loop_jump(unless, label_here());
        return true;
    }
    uint32_t jump = loop_program_size();
    if (!add_loop_step(PROGRAM_JUMP, 0)) return false;
    set_loop_jump(unless, label_here());
    if (!write_run(step.runs[1], new_run(run, VIA_ELSE))) return false;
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
// jumps to EXIT. The body is the run recorded at `recorded_body`.
bool write_loop_statement(uint64_t keyword, uint32_t recorded_body, uint32_t run) {
    const Header& h = statement_header(keyword);
    uint32_t first_jump = NONE, next = label_here(), condition = NONE, record;
    const HeaderList* condition_list;
    if (keyword == KW_WHILE) {
        condition_list = &h.lists[0];
        if (!keep_condition(*condition_list, &condition)) return false;
    } else {
        condition_list = &h.lists[1];
        const HeaderList& increment = h.lists[2];
        if (!write_list(h.lists[0], run)) return false;
        first_jump = loop_program_size();
        if (!add_loop_step(PROGRAM_JUMP, 0)) return false;
        next = label_here();
        if (condition_list->end != LIST_READ || increment.end != LIST_READ) return false;
        if (condition_list->count != 0 && !keep_condition(*condition_list, &condition)) return false;
        if (increment.count != 0) {
            if (condition != NONE && !kept_expression_pure(condition) && !write_list(*condition_list, run))
                return false;
            if (!write_list(increment, run)) return false;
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
    uint32_t body = new_run(run, VIA_BODY);
    if (body == NONE) return false;
    next_round_at[body] = next;
    uint32_t breaks = break_jumps_used;
    if (!write_run(recorded_body, body)) return false;
    uint32_t leave = new_record(run, NONE, cursor_of(run_records[recorded_body].end));
    if (leave == NONE || !add_loop_round(leave, next)) return false;
    uint32_t exit = label_here();
    if (unless != NONE) set_loop_jump(unless, exit);
    for (uint32_t i = breaks; i < break_jumps_used; i++) set_loop_jump(break_jumps[i], exit);
    break_jumps_used = breaks;
    return true;
}

bool write_loop(const StepRecord& step, uint32_t run) {
    go_to(step.after);
    return write_loop_statement(step.word, step.runs[0], run);
}

// The loop whose keyword was read last, written from its records, with
// the cursor put back where it was.
uint32_t compile_loop(uint64_t keyword) {
    CodeCursor at = cursor_now();
    uint32_t used[] = {runs_used, records_used, loop_program_size()};
    uint32_t start = loop_program_size();
    break_jumps_used = 0;
    checked_at = labelled_at = NONE;
    LoopRecord loop;
    bool ok = loops_used < POOL_SIZE && read_loop_records(keyword, &loop) &&
              write_loop_statement(keyword, loop.body, NONE) && add_loop_step(PROGRAM_DONE, 0);
    set_cursor(at);
    if (!ok) {
        runs_used = used[0];
        records_used = used[1];
        drop_loop_programs(used[2]);
        return LOOP_NOT_COMPILED;
    }
    loops[loops_used] = CompiledLoop{start, loop.depth, loop.end};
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

bool has_loop_program(uint64_t keyword_at) {
    if (keyword_at >= CODE_STREAM_SIZE || loops_epoch != places_epoch()) return false;
    uint32_t entry = places[keyword_at + 1].loop;
    return entry != 0 && entry != LOOP_NOT_COMPILED;
}
