// Statement executor. Statements are run as the statement reader
// (reader.h) reads them; the branches not taken are stepped over by it,
// which only parses. break, continue and a stop (the stop command or `exit`) are
// pending flags that every run looks at after each step, and a stop also
// before each one, so they wind the runs down to the loop that takes them,
// or to the top level.
#include "executor.h"

#include <cstring>

#include "../frontend/codestream.h"
#include "evaluator.h"
#include "../frontend/messages.h"
#include "host.h"
#include "loop_programs.h"
#include "places.h"
#include "reader.h"
#include "valuestack.h"

uint32_t run_depth;
bool break_pending;
bool continue_pending;
bool exit_without_value;

static uint32_t loop_depth;  // loop bodies being run; break and continue need one

void reset_executor() {
    run_depth = 0;
    reset_run_state();
    break_pending = continue_pending = exit_without_value = false;
    loop_depth = 0;
    body_depth = 0;
    forget_places();
    node_count = 0;
    reset_value_stack();
}


// --- runs -----------------------------------------------------------------------

// Step 7 of a run: the top level leaves the exit value, unless `exit` left
// one already.
static int finish_run() {
    run_depth--;
    if (run_depth != 0) return 1;
    if (stop_requested && !exit_without_value) return 1;
    return push_result(0, TYPE_ULONG);
}

static int fail_run() {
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

static int run_statements();
static int statements_from();

int run_block() {
    bool nested = run_depth > 0;
    if (nested && !enter_body()) return 0;
    int ok = run_statements();
    if (nested) body_depth--;
    return ok;
}

static int run_statements() {
    run_depth++;
    return statements_from();
}

static int statements_from() {
    RunReading run{0, run_depth > 1, {}};
    for (;;) {
        // A stop is honoured before anything more is read: once it has been
        // requested no statement begins, also where the one before it was an
        // if, for or while, after which step 4 does not look.
        if (stop_requested) return finish_run();
        RunItem item;
        uint64_t c;
        RunStep step = read_run_step(&run, &item, &c);
        if (step == AT_PROGRAM_END) {
            // After `exit` nothing is left to read while the enclosing blocks are
            // still open: that is the end of the script, not a missing brace.
            if (run.braces > 0 && !stop_requested) {
                fail(MSG_TOO_FEW_RBRACES);
                return fail_run();
            }
            return finish_run();
        }
        if (step == AT_RUN_END) return finish_run();
        bool failed = false;
        bool expression = false;
        if (step == AT_BRACE_TOO_MANY) {
            failed = !fail(MSG_TOO_MANY_RBRACES);
        } else if (step == AT_EMPTY_STATEMENT || continue_pending) {
            // nothing runs; with continue pending the rest of the body is not run
        } else if (item == RUN_DECLARATION) {
            if (declarations_done)
                failed = !fail(misplaced_fault(item));
            else if (declare_variables())
                continue;
            else
                failed = true;
        } else {
            declarations_done = true;
            if (item == RUN_BREAK) {
                if (!take_loop_keyword(c)) return fail_run();
                return finish_run();
            } else if (item == RUN_CONTINUE) {
                failed = !take_loop_keyword(c);
            } else if (item == RUN_EXPRESSION) {
                expression = true;
                StackValue discarded;
                failed = !expression_value(c, &discarded);
            } else {
                if (exec_statement(item)) {
                    if (run_ends_after_statement(run)) return finish_run();
                    continue;
                }
                failed = true;
            }
        }
        // Step 4: the checks.
        if (break_pending || continue_pending || stop_requested) return finish_run();
        if (failed) return fail_run();
        if (!expression) continue;
        // Step 5: an expression statement ends with `;`.
        if (!statement_end_follows()) {
            fail(MSG_STATEMENT_END);
            return fail_run();
        }
        if (run_ends_after_statement(run)) return finish_run();
    }
}

// --- declarations ---------------------------------------------------------------

int take_array_size(const StackValue& pair, uint64_t* size) {
    if (pair.type == TYPE_ULONG) {
        if (pair.value == 0) return fail(MSG_ARRAY_SIZE_NOT_POSITIVE);
        *size = pair.value;
    } else if (pair.type == TYPE_LONG) {
        if ((int32_t)pair.value < 1) return fail(MSG_ARRAY_SIZE_NOT_POSITIVE);
        *size = (uint32_t)pair.value;
    } else {
        return fail(MSG_ARRAY_SIZE_NOT_NUMBER);
    }
    return 1;
}

static int array_size(const DeclaredName& name, uint64_t* size) {
    set_cursor(name.size_at);
    StackValue pair;
    return expression_value(name.size_first, &pair) && take_array_size(pair, size);
}

// The names as the reader found them, each given its storage in turn, then
// the fault that followed them, if any.
int declare_variables() {
    Declaration d;
    read_declaration(&d);
    for (uint32_t i = 0; i < d.count; i++) {
        const DeclaredName& name = declared_names[i];
        uint64_t size = 1;
        if (name.array && !array_size(name, &size)) return 0;
        if (!name.takes_storage) break;
        if (!allocate_storage(name.symbol, size)) return 0;
    }
    set_cursor(d.end);
    return d.fault == MSG_COUNT ? 1 : fail(d.fault);
}

// --- statements -----------------------------------------------------------------

int exec_statement(RunItem kind) {
    switch (kind) {
        case RUN_IF: return exec_if();
        case RUN_FOR: return exec_for();
        case RUN_WHILE: return exec_while();
        case RUN_EXIT: return exec_exit();
        default: return fail(misplaced_fault(kind));
    }
}

// --- headers ---------------------------------------------------------------------
//
// The statement reader (reader.h) has read the header: the executor puts the
// cursor where each of its expressions begins and evaluates it, and logs a
// fault the header holds where its reading met it.

static int fault_at(const HeaderPlace& at, MessageId fault) {
    go_to(at);
    return fail(fault);
}

// Part i of a list evaluated (`evaluate`) or only read, from where it begins.
static int run_part(const HeaderList& list, uint32_t i, bool evaluate, StackValue* value) {
    const HeaderPart& part = header_part(list, i);
    go_to(part.at);
    return evaluate ? expression_value(part.first, value) : read_expression(part.first);
}

// A list of a for header, each value dropped, then its fault.
static int run_list(const HeaderList& list, bool evaluate) {
    StackValue dropped;
    for (uint32_t i = 0; i < list.count; i++)
        if (!run_part(list, i, evaluate, &dropped)) return 0;
    // An unparsed part has failed above, with the parser's messages.
    return list.end == LIST_FAULT ? fault_at(list.after, list.fault) : 1;
}

// The condition of an if or while: 1 with *truth, 0 failed, -1 the program
// ended where it should begin.
static int run_condition(const Header& h, bool* truth) {
    if (!h.opened) return fault_at(h.open_at, MSG_LPAREN_REQUIRED);
    const HeaderList& list = h.lists[0];
    if (list.end == LIST_PROGRAM_ENDED) {
        go_to(list.after);
        return -1;
    }
    StackValue pair;
    if (!run_part(list, 0, true, &pair)) return 0;
    if (list.end == LIST_FAULT) return fault_at(list.after, list.fault);
    go_to(list.after);
    *truth = pair.value != 0;
    return 1;
}

int exec_if() {
    bool truth = false;
    if (run_condition(statement_header(KW_IF), &truth) != 1) return 0;
    int ok = truth ? run_block() : skip_statement();
    if (!ok) return 0;
    if (!else_follows()) return 1;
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

// Steps over a loop body that is not run, from its start, which ends the
// loop statement. No `;` is given back for the enclosing run: it would hide
// an `else` that follows the loop, and a body that is an `if` without `else`
// has already given back the word after it, the next statement's.
static int skip_body(const HeaderPlace& body) {
    go_to(body);
    return skip_statement();
}

enum LoopStep { LOOP_FAILED, LOOP_DONE, LOOP_NEXT };

// Runs the body once; after a break the body is stepped over from its
// start, which ends the loop.
static LoopStep run_round(const HeaderPlace& body) {
    bool leave;
    go_to(body);
    if (!run_body(&leave)) return LOOP_FAILED;
    if (leave) return LOOP_DONE;
    if (continue_pending) {
        continue_pending = false;
    } else if (break_pending) {
        break_pending = false;
        return skip_body(body) ? LOOP_DONE : LOOP_FAILED;
    }
    return LOOP_NEXT;
}

int exec_while() {
    int compiled;
    if (run_compiled_loop(KW_WHILE, &compiled)) return compiled;
    const Header& h = statement_header(KW_WHILE);
    for (;;) {
        bool truth = false;
        int read = run_condition(h, &truth);
        if (read != 1) return read < 0;  // the program ends inside the header: done
        if (!truth) return skip_body(h.end);
        LoopStep step = run_round(h.end);
        if (step != LOOP_NEXT) return step == LOOP_DONE;
    }
}

// The increment is stepped over before the first body and evaluated after
// each; the condition is evaluated before the increment too.
int exec_for() {
    int compiled;
    if (run_compiled_loop(KW_FOR, &compiled)) return compiled;
    const Header& h = statement_header(KW_FOR);
    if (!h.opened) return fault_at(h.open_at, MSG_LPAREN_REQUIRED);
    const HeaderList& init = h.lists[0];
    const HeaderList& condition = h.lists[1];
    const HeaderList& increment = h.lists[2];
    // The program ends inside the header: the statement is done there.
    if (init.end == LIST_PROGRAM_ENDED) {
        go_to(init.after);
        return 1;
    }
    if (!run_list(init, true)) return 0;
    bool evaluate_increment = false;
    for (;;) {
        if (condition.end == LIST_PROGRAM_ENDED) {
            go_to(condition.after);
            return 1;
        }
        bool truth = true;
        if (condition.count != 0) {
            StackValue pair;
            if (!run_part(condition, 0, true, &pair)) return 0;
            truth = pair.value != 0;
        }
        if (condition.end == LIST_FAULT) return fault_at(condition.after, condition.fault);
        if (increment.count != 0) {
            if (!run_list(increment, evaluate_increment)) return 0;
            evaluate_increment = !evaluate_increment;
            if (!evaluate_increment) continue;  // it has run: the condition again
        }
        if (!truth) return skip_body(h.end);
        LoopStep step = run_round(h.end);
        if (step != LOOP_NEXT) return step == LOOP_DONE;
    }
}

int exec_exit() {
    const Header& h = statement_header(KW_EXIT);
    const HeaderList& value = h.lists[0];
    if (h.plain_exit) {
        exit_without_value = true;
    } else {
        // The value stays on the ValueStack as the exit value.
        const HeaderPart& part = header_part(value, 0);
        go_to(part.at);
        if (!push_expression_value(part.first)) return 0;
        // The value must end the statement: once the stop below is set, a
        // failure of whatever follows would no longer end the run, and
        // `exit 5 6;` or `exit x++ + 1;` would leave with the first value as
        // if nothing were wrong. A `}` or the end of the program also ends it.
        if (value.end == LIST_FAULT) return fault_at(value.after, value.fault);
    }
    go_to(h.end);
    stop_requested = 1;
    code_pos = code_count;
    return 1;
}
