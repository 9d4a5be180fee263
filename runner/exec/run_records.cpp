// The records of a loop statement (run_records.h). They are made for one
// loop at a time, the one its loop program is written for, in stores of
// 8,192 runs (32 bytes) and 16,384 steps (80 bytes): 1.6 MB. A loop that
// does not fit is run by the executor.
#include "run_records.h"

#include "../frontend/codestream.h"
#include "evaluator.h"

constexpr uint32_t RUN_RECORDS_MAX = 8192;
constexpr uint32_t STEP_RECORDS_MAX = 16384;
static_assert(sizeof(RunRecord) <= 32 && sizeof(StepRecord) <= 80, "the bounds stated above");

RunRecord run_records[RUN_RECORDS_MAX];
StepRecord step_records[STEP_RECORDS_MAX];

namespace {

uint32_t runs_read, steps_read;
uint32_t deepest_level;  // the deepest level of bodies reached in the loop being read

void reach_level(uint32_t level) {
    if (level > deepest_level) deepest_level = level;
}

uint32_t run_level(uint32_t run) {
    return run == NO_RECORD ? 0 : run_records[run].level;
}

uint32_t new_run(uint32_t parent, Via via, uint32_t braces) {
    if (runs_read >= RUN_RECORDS_MAX) return NO_RECORD;
    uint16_t level = (uint16_t)(run_level(parent) + 1);
    run_records[runs_read] = RunRecord{parent, braces, NO_RECORD, level, via, HeaderPlace{}};
    reach_level(level);
    return runs_read++;
}

// The step read last in a run.
uint32_t new_step(RunItem item, uint64_t word, const RunReading& reading) {
    if (steps_read >= STEP_RECORDS_MAX) return NO_RECORD;
    step_records[steps_read] = StepRecord{item, (uint32_t)word, (uint32_t)reading.braces, NO_RECORD, 0,
                                          {NO_RECORD, NO_RECORD}, place_of(reading.step_at), place_now(), HeaderPlace{}};
    return steps_read++;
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
    *pos = word_position(c);
    return !c.pushed_back || (c.pos > 0 && c.pos <= code_count && code_stream[c.pos - 1].code == c.code);
}

// Whether two cursors read the same words from here on.
bool same_place(const CodeCursor& a, const CodeCursor& b) {
    uint64_t pa, pb;
    if (next_read(a, &pa) && next_read(b, &pb)) return pa == pb;
    return a.pos == b.pos && a.code == b.code && a.pushed_back == b.pushed_back;
}

// A body or branch is read as run once and stepped over where it is not
// run: both must end where the executor's would, which the loop program
// relies on when it goes on after it.
bool ends_alike(const CodeCursor& start, uint32_t level) {
    CodeCursor stepped;
    return step_over_end(start, level, &stepped) && same_place(stepped, cursor_now());
}

// The cursor moved where the runs around a break or continue read last
// leave it, read as the executor reads them with the flag pending, down to
// the innermost loop's body. false where that way is not plain: a word
// that would begin a statement, a fault, the end of the program.
bool read_way_out(uint64_t keyword, uint32_t run) {
    for (;;) {
        const RunRecord& r = run_records[run];
        if (r.via == VIA_BODY) return true;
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

bool read_run(uint32_t run);

// A then or else part, which ends where its step-over would.
bool read_branch(uint32_t parent, Via via, uint32_t braces, uint32_t* branch) {
    CodeCursor start = cursor_now();
    *branch = new_run(parent, via, braces);
    return read_run(*branch) && ends_alike(start, run_level(parent));
}

bool read_if(StepRecord* step, uint32_t run) {
    const Header& h = statement_header(KW_IF);
    const HeaderList& condition = h.lists[0];
    if (!h.opened || condition.end != LIST_READ) return false;
    go_to(condition.after);
    if (!read_branch(run, VIA_THEN, step->braces, &step->runs[0])) return false;
    return !else_follows() || read_branch(run, VIA_ELSE, step->braces, &step->runs[1]);
}

// A for or while statement from its header: *end is where the executor's
// step over its body ends.
bool read_loop(uint64_t keyword, uint32_t run, uint32_t braces, uint32_t* body, CodeCursor* end) {
    const Header& h = statement_header(keyword);
    if (!h.opened) return false;
    go_to(h.end);
    if (!step_over_end(cursor_now(), run_level(run), end)) return false;
    *body = new_run(run, VIA_BODY, braces);
    return read_run(*body);
}

bool read_statement(StepRecord* step, uint32_t run) {
    if (step->item == RUN_IF) return read_if(step, run);
    CodeCursor end;
    // A loop inside goes on where its step-over ends, as the executor's
    // would when its condition is false or a break left it.
    return read_loop(step->word, run, step->braces, &step->runs[0], &end) && same_place(end, cursor_now());
}

// A statement that the run never goes on from (break, continue, exit, one
// that only fails) ends the run's reading: the rest of the run is stepped
// over from its start.
bool read_diverting(StepRecord* step, uint32_t run, const CodeCursor& start) {
    if (step->item == RUN_BREAK || step->item == RUN_CONTINUE) {
        CodeCursor after = cursor_now();
        bool plain = read_way_out(step->word, run);
        step->way_out = place_now();
        set_cursor(after);
        if (!plain) return false;
    }
    CodeCursor end;
    if (!step_over_end(start, run_level(run) - 1u, &end)) return false;
    set_cursor(end);
    return true;
}

bool end_run(uint32_t run) {
    run_records[run].end = place_now();
    return true;
}

// Run `run` from the cursor, read as statements_from reads a nested one.
bool read_run(uint32_t run) {
    if (run == NO_RECORD || run_level(run) > STATEMENT_NESTING_MAX) return false;
    CodeCursor start = cursor_now();
    RunReading reading{0, true, {}};
    uint32_t* link = &run_records[run].first_step;
    for (;;) {
        RunItem item;
        uint64_t c;
        RunStep read = read_run_step(&reading, &item, &c);
        if (read == AT_RUN_END) return end_run(run);
        if (read == AT_PROGRAM_END || read == AT_BRACE_TOO_MANY) return false;
        uint32_t s = new_step(read == AT_EMPTY_STATEMENT ? RUN_EMPTY : item, c, reading);
        if (s == NO_RECORD) return false;
        *link = s;
        link = &step_records[s].next;
        StepRecord* step = &step_records[s];
        if (step->item == RUN_IF || step->item == RUN_FOR || step->item == RUN_WHILE) {
            if (!read_statement(step, run)) return false;
        } else if (step->item == RUN_EXPRESSION) {
            if (!keep_expression(c, &step->kept) || !statement_end_follows()) return false;
        } else if (step->item != RUN_EMPTY) {
            return read_diverting(step, run, start) && end_run(run);
        }
        if (run_ends_after_statement(reading)) return end_run(run);
    }
}

}  // namespace

bool read_loop_records(uint64_t keyword, LoopRecord* out) {
    CodeCursor at = cursor_now();
    runs_read = steps_read = 0;
    deepest_level = 0;
    bool read = read_loop(keyword, NO_RECORD, 0, &out->body, &out->end);
    out->depth = deepest_level;
    set_cursor(at);
    return read;
}
