// Expression evaluator: the parser (expression_parser.cpp) builds the tree
// in the node array; the tree walk (tree_walk.cpp) evaluates it, or the step
// loop (step_loop.cpp) runs the flat program that the writer
// (program_writer.cpp) made of a kept parse.
#include "evaluator.h"

#include <cstring>

#include "expression_parser.h"
#include "places.h"
#include "program.h"
#include "step_loop.h"
#include "tree_walk.h"
#include "value_rules.h"
#include "valuestack.h"

// --- parsed expressions kept ----------------------------------------------------
//
// A parse reads nothing but the code stream from the word after `first`, so
// its outcome depends only on where it starts. The first successful parse at
// each position is kept: its tree as a flat program, and the cursor as the
// parse left it. A later visit puts the cursor back there and runs the
// program, which does what walking the tree parsed again would do; what it
// logs carries the same line. A failed parse is not kept: it fails again,
// with its messages, whenever it is reached.
//
// Bounds: a record per code-stream position (places.h) and a pool of
// program steps (KEPT_STEPS_MAX x 32 bytes, 4 MB). A parse whose program
// does not fit in the pool any more is simply not kept.

bool keep_parsed_expressions = true;

constexpr uint32_t KEPT_STEPS_MAX = 4 * CODE_STREAM_SIZE;

static_assert(sizeof(ProgramStep) <= 32, "the bound stated above");
static ProgramStep kept_steps[KEPT_STEPS_MAX];
static uint32_t kept_steps_used;
static uint64_t kept_steps_epoch;  // places_epoch() the steps belong to

// The record of place `pos`; the pool of steps is emptied with the records.
static KeptParse& kept_at(uint64_t pos) {
    uint64_t now = places_epoch();
    if (kept_steps_epoch != now) {
        kept_steps_used = 0;
        kept_steps_epoch = now;
    }
    return places[pos].parse;
}

static void keep_parse(uint64_t start, uint64_t first, int64_t root) {
    if (start > CODE_STREAM_SIZE) return;
    KeptParse& k = kept_at(start);
    ProgramWriter w{kept_steps + kept_steps_used, KEPT_STEPS_MAX - kept_steps_used, 0};
    uint64_t type;
    if (!write_node(w, (uint64_t)root, true, &type)) return;
    uint32_t count = w.used;
    if (!w.add(step_of(STEP_RESULT, 0))) return;
    k.first = first;
    k.end_code = current_code;
    k.end_line = current_line;
    k.end_pos = (uint32_t)code_pos;
    k.step_base = kept_steps_used;
    k.step_count = count;
    k.gives_back = pushed_back;
    k.pure = k.silent = true;
    for (uint32_t i = 0; i < count; i++) {
        const ProgramStep& step = w.steps[i];
        k.pure = k.pure && step_is_pure(step);
        k.silent = k.silent && (step_is_pure(step) || step.kind == STEP_STEP_NUMBER || step.kind == STEP_STORE_NUMBER);
    }
    kept_steps_used += w.used;
}

// The kept parse of the expression that starts with `first`, read just
// before code_pos, or null.
static const KeptParse* kept_parse(uint64_t first) {
    if (!keep_parsed_expressions || pushed_back) return nullptr;
    if (code_pos > CODE_STREAM_SIZE) return nullptr;
    const KeptParse& k = kept_at(code_pos);
    return k.first == first && first != CODE_NONE ? &k : nullptr;
}

// --- entry --------------------------------------------------------------------

static void move_past(const KeptParse* k) {
    code_pos = k->end_pos;
    current_code = k->end_code;
    current_line = k->end_line;
    pushed_back = k->gives_back;
}

// Runs the kept program of `k` after putting the cursor where its parse
// ended; *out is the expression's value.
static int run_kept(const KeptParse* k, StackValue* out) {
    move_past(k);
    const ProgramStep* program = kept_steps + k->step_base;
    uint32_t record;
    return run_program(program, &out->value, &out->type, &record);
}

bool keep_expression(uint64_t first, uint32_t* start) {
    uint64_t at = code_pos;
    if (!kept_parse(first)) {
        int parsed = read_expression_silently(first);
        if (!parsed || at > CODE_STREAM_SIZE || places[at].parse.first != first || first == CODE_NONE) return false;
        *start = (uint32_t)at;
        return true;
    }
    *start = (uint32_t)at;
    move_past(&places[at].parse);
    return true;
}

bool kept_expression_pure(uint32_t start) {
    return places[start].parse.pure;
}

bool kept_expression_true(uint32_t start) {
    const KeptParse& k = places[start].parse;
    const ProgramStep& step = kept_steps[k.step_base];
    return k.step_count == 1 && step.kind == STEP_VALUE && step.target != 0 && is_number_or_boolean(step.type);
}

void cursor_after_kept(uint32_t start) {
    move_past(&places[start].parse);
}

static int parse_or_run(uint64_t first, bool evaluate);

int expression_value(uint64_t first, StackValue* out) {
    // With room for the pair, pushing it and popping it again would give back
    // just this pair; near a full stack the push and its message are made.
    if (stack_top + 2 < VALUE_STACK_SIZE) {
        if (const KeptParse* k = kept_parse(first)) return run_kept(k, out);
    }
    return parse_or_run(first, true) && pop_value(out);
}

// The expression parsed, from its kept parse where there is one, and run
// when `evaluate` is set, its value pushed.
static int parse_or_run(uint64_t first, bool evaluate) {
    if (const KeptParse* k = kept_parse(first)) {
        if (!evaluate) {
            move_past(k);
            return 1;
        }
        StackValue v;
        return run_kept(k, &v) && push_result(v.value, v.type);
    }
    bool keep = keep_parsed_expressions && !pushed_back;
    uint64_t start = code_pos;
    int64_t root;
    if (!parse_expression(first, &root)) return 0;
    if (keep) keep_parse(start, first, root);
    if (!evaluate) return 1;
    uint64_t value;
    return walk_tree((uint64_t)root, &value) && push_result(value, expr_nodes[root].type);
}

// --- kept parses in loop programs ------------------------------------------------

bool add_loop_expression(uint32_t start, uint32_t record) {
    const KeptParse& k = places[start].parse;
    // A program that can neither fail nor log needs neither its line nor its record.
    return add_loop_steps(kept_steps + k.step_base, k.step_count, k.end_line, k.silent ? NO_LINE_RECORD : record);
}

int read_expression(uint64_t first) {
    return parse_or_run(first, false);
}

int push_expression_value(uint64_t first) {
    return parse_or_run(first, true);
}

int read_expression_silently(uint64_t first) {
    bool unlogged = failures_unlogged;
    uint32_t noted = noted_failure_count;
    failures_unlogged = true;
    int parsed = read_expression(first);
    failures_unlogged = unlogged;
    noted_failure_count = noted;
    return parsed;
}
