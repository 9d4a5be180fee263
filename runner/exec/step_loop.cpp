// The step loop: runs the flat programs that the program writer makes of
// kept parses (program.h), and the loop programs made of their copies and
// control steps, applying the value rules (value_rules.h).
#include "step_loop.h"

#include <cstring>

#include "../base/log.h"  // stop_requested
#include "run_state.h"
#include "value_rules.h"
#include "valuestack.h"

// One pair of the operand stack. Depending on the step, value is a number or the address of a text
// or an element, carried in one word.
struct Operand {
    uint64_t value, type;
};

// Each run_program call starts at the bottom of this one static stack, so a second run begun while
// pairs are live would overwrite them.
static Operand operand_stack[NODE_ARRAY_SIZE + 1];

// The pool of loop programs: their expressions' steps and control steps.
constexpr uint32_t LOOP_STEPS_MAX = 4 * CODE_STREAM_SIZE;
// Jumps between loop steps hold indexes into this pool, not distances, so a finished program
// cannot be moved within it.
static ProgramStep loop_steps[LOOP_STEPS_MAX];
// Index of the next free step, and so also the place where the next added step lands.
static uint32_t loop_steps_used;

// Runs the steps from `step` to `end`, or to STEP_DONE. 1: done, with the
// value of an expression; 0: failed (logged); PROGRAM_STOPPED. *record is
// the record of the control step that stopped it, or of the expression that
// failed.
int run_program(const ProgramStep* step, uint64_t* value, uint64_t* type, uint32_t* record) {
    // The last pair is top[-1]. After a step with two operands does top--, the left one is
    // top[-1], which takes the result, and the right one is *top.
    Operand* top = operand_stack;  // next free pair
    // Every program ends with STEP_RESULT or STEP_DONE.
    for (;; step++) {
        switch (step->kind) {
            case STEP_NUMBER_AT:
                top->value = load32(word_address(step->target));
                top->type = step->type;
                top++;
                break;
            case STEP_SYMBOL:
                if (!symbol_value(step->code, &top->value, &top->type)) return 0;
                top++;
                break;
            case STEP_VALUE:
                top->value = step->target;
                top->type = step->type;
                top++;
                break;
            case STEP_CONSTANT:
                if (!constant_of(step->code, step->node, &top->value, &top->type)) return 0;
                top++;
                break;
            // Tested before the steps of the arguments run, so a refused call has no side effects
            // from them; evaluate_call in the tree walk keeps the same order.
            case STEP_CALL_BEGIN:
                if (!declarations_done) return fail(MSG_CALL_IN_DECLARATION);
                break;
            // Arguments move one by one from the operand stack to the ValueStack, where
            // builtin_dispatch expects them. An omitted argument is pushed as 0 with TYPE_NONE and
            // still counts in the call's step->count.
            case STEP_ARG:
                top--;
                if (!push_result(top->value, top->type)) return 0;
                break;
            case STEP_ARG_EMPTY:
                if (!push_result(0, TYPE_NONE)) return 0;
                break;
            // step->node picks the text slot that keeps a string result, since the built-in's own
            // buffer is overwritten by its next call.
            case STEP_CALL:
                if (!call_result(step->code, step->count, step->node, &top->value, &top->type)) return 0;
                top++;
                break;
            // Replaces the index by the element's address. STEP_LOAD then reads through it, while
            // a step or an assignment uses the address itself.
            case STEP_INDEX:
                if (!element_address(step->code, top[-1].value, &top[-1].value, &top[-1].type)) return 0;
                break;
            case STEP_LOAD: top[-1].value = element_contents(top[-1].value, top[-1].type); break;
            case STEP_UNARY:
                if (!unary_result(step->code, top[-1].value, top[-1].type, &top[-1].value, &top[-1].type)) return 0;
                break;
            case STEP_BINARY:
                top--;
                // Two numbers pass every operator's check.
                if (is_number_type(top[-1].type) && is_number_type(top->type)) {
                    // The left operand's type alone decides signedness: a long on the left with a
                    // ulong on the right is computed as signed.
                    if (!word_result(step->code, top[-1].value, top[-1].type, top->value, &top[-1].value,
                                     &top[-1].type))
                        return 0;
                    break;
                }
                if (!binary_result(step->code, step->node, top[-1].value, top[-1].type, top->value, top->type,
                                   &top[-1].value, &top[-1].type))
                    return 0;
                break;
            case STEP_STEP_ELEMENT:
                if (!step_result(step->code, word_address(top[-1].value), top[-1].type, &top[-1].value, &top[-1].type))
                    return 0;
                break;
            case STEP_STEP_VARIABLE: {
                uint8_t* at;
                uint64_t target_type;
                int found = variable_target(step->target, &at, &target_type);
                if (found < 0) return fail(MSG_BAD_OPERATION);
                // found == 0 was logged by variable_target already; only the negative result still
                // needs a message here.
                if (found == 0 || !step_result(step->code, at, target_type, &top->value, &top->type)) return 0;
                top++;
                break;
            }
            // The assigned value lies below the element's address, because the right side is
            // evaluated first. The value's pair takes the result, so an assignment can itself be
            // an operand.
            case STEP_ASSIGN_ELEMENT:
                top--;
                if (!assign_result(word_address(top->value), top->type, top[-1].value, top[-1].type, &top[-1].value,
                                   &top[-1].type))
                    return 0;
                break;
            case STEP_ASSIGN_VARIABLE: {
                uint8_t* at;
                uint64_t target_type;
                int found = variable_target(step->target, &at, &target_type);
                if (found < 0) return fail(MSG_NOT_ASSIGNABLE);
                if (found == 0 ||
                    !assign_result(at, target_type, top[-1].value, top[-1].type, &top[-1].value, &top[-1].type))
                    return 0;
                break;
            }
            // This and STEP_ASSIGN_STORAGE carry the storage address and type in the step, so no
            // symbol is looked up; the type rules are still applied on each run.
            case STEP_STEP_STORAGE:
                if (!step_result(step->code, word_address(step->target), step->type, &top->value, &top->type)) return 0;
                top++;
                break;
            case STEP_ASSIGN_STORAGE:
                if (!assign_result(word_address(step->target), step->type, top[-1].value, top[-1].type, &top[-1].value,
                                   &top[-1].type))
                    return 0;
                break;
            case STEP_FAIL: return fail((MessageId)step->count);
            // The STEP_WORDS kinds check no types: the result type and the signedness come from
            // the step, so whoever writes one must have settled the operand types.
            case STEP_WORDS:
                top--;
                if (!word_value(step->code, top[-1].value, top->value, step->flags & SIGNED, &top[-1].value)) return 0;
                top[-1].type = step->type;
                break;
            case STEP_WORDS_AT: {
                uint64_t y = load32(word_address(step->source));
                if (!word_value(step->code, top[-1].value, y, step->flags & SIGNED, &top[-1].value)) return 0;
                top[-1].type = step->type;
                break;
            }
            case STEP_WORDS_AT_AT: {
                uint64_t x = load32(word_address(step->target)), y = load32(word_address(step->source));
                if (!word_value(step->code, x, y, step->flags & SIGNED, &top->value)) return 0;
                (top++)->type = step->type;
                break;
            }
            case STEP_TEST_AT_AT: {
                uint64_t x = load32(word_address(step->target)), y = load32(word_address(step->source)), v = 0;
                if (!word_value(step->code, x, y, step->flags & SIGNED, &v)) return 0;
                // The loop's step++ follows every break, hence the - 1: with count 12, step is set
                // to 11 and the next step run is 12. A nonzero result goes on with the step after
                // this one.
                if (v == 0) step = loop_steps + step->count - 1;
                break;
            }
            case STEP_TEST_AT: {
                uint64_t y = load32(word_address(step->source)), v = 0;
                top--;
                if (!word_value(step->code, top->value, y, step->flags & SIGNED, &v)) return 0;
                if (v == 0) step = loop_steps + step->count - 1;
                break;
            }
            case STEP_UPDATE_STATEMENT: {
                uint8_t* at = word_address(step->target);
                uint64_t v = 0;
                // The result goes to v first, so a failed operation leaves the variable unchanged.
                // The stop is tested after the store, when the statement is complete.
                if (!word_value(step->code, load32(at), load32(word_address(step->source)), step->flags & SIGNED, &v))
                    return 0;
                store32(at, (uint32_t)v);
                if (!stop_requested) break;
                *record = step->count;
                return PROGRAM_STOPPED;
            }
            case STEP_DECIDED:
                // A nonzero left side decides OR as 1, a zero one decides AND as 0; then the next
                // count steps are skipped, so count 3 resumes at the fourth step after this one.
                // Otherwise the left value stays for the operator. The distance is relative and
                // thus survives copying into the pool.
                if ((top[-1].value != 0) == (step->code == OP_OR)) {
                    top[-1].value = step->code == OP_OR;
                    top[-1].type = TYPE_BOOLEAN;
                    step += step->count;
                }
                break;
            // Noted before the expression runs, so that a failure inside it, which returns 0
            // without touching *record, still leaves the right record and line.
            case STEP_LINE:
                current_line = (int64_t)step->target;
                *record = step->count;
                break;
            case STEP_END_STATEMENT:
                top--;
                if (!stop_requested) break;
                *record = step->count;
                return PROGRAM_STOPPED;
            case STEP_CHECK_STOP:
                if (!stop_requested) break;
                *record = step->count;
                return PROGRAM_STOPPED;
            case STEP_DROP: top--; break;
            case STEP_JUMP: step = loop_steps + step->count - 1; break;
            case STEP_UNLESS:
                top--;
                if (top->value == 0) step = loop_steps + step->count - 1;
                break;
            case STEP_ROUND:
                // count_round may itself set stop_requested on reaching the limit, so the stop is
                // tested after counting.
                count_round();
                if (!stop_requested) break;
                *record = step->count;
                return PROGRAM_STOPPED;
            // STEP_ROUND and a jump in one. count already holds the record here, so the jump's
            // index is in target.
            case STEP_ROUND_JUMP:
                count_round();
                if (stop_requested) {
                    *record = step->count;
                    return PROGRAM_STOPPED;
                }
                step = loop_steps + step->target - 1;
                break;
            case STEP_STEP_STATEMENT:
                step_value(step->code, word_address(step->target));
                // UNCHECKED marks a value dropped inside a statement, where no stop is tested and
                // count holds no record.
                if (!stop_requested || (step->flags & UNCHECKED)) break;
                *record = step->count;
                return PROGRAM_STOPPED;
            case STEP_STORE_STATEMENT:
                if (step->flags & RIGHT_AT)
                    store32(word_address(step->target), load32(word_address(step->source)));
                else
                    store32(word_address(step->target), (uint32_t)(--top)->value);
                if (!stop_requested || (step->flags & UNCHECKED)) break;
                *record = step->count;
                return PROGRAM_STOPPED;
            case STEP_DONE: return 1;
            case STEP_RESULT:
                *value = top[-1].value;
                *type = top[-1].type;
                return 1;
            case STEP_STOP:
                // The flag is set as well as the result returned, so code that only looks at
                // stop_requested sees the stop too.
                stop_requested = 1;
                *record = step->count;
                return PROGRAM_STOPPED;
            case STEP_WORD_UNARY:
                top[-1].value = unary_value(step->code, top[-1].value);
                top[-1].type = step->type;
                break;
            case STEP_ELEMENT: {
                if (step->flags & RIGHT_AT) (top++)->value = load32(word_address(step->source));
                uint32_t i = (uint32_t)top[-1].value;
                // The cast to 32 bits turns an index of -1 into 4294967295, so this one comparison
                // refuses negative indexes as well as those past the end.
                if (i >= step->count) return fail(MSG_ARRAY_RANGE);
                uint8_t* element = word_address(step->target) + NUMBER_ELEMENT_SIZE * i;
                // With CONTENTS the pair becomes the element's number, without it the address that
                // a later step or store works through.
                top[-1].value = step->flags & CONTENTS ? load32(element) : (uint64_t)(uintptr_t)element;
                top[-1].type = step->type;
                break;
            }
            // As STEP_ELEMENT, but a text's value is its address, so there are no contents to
            // load.
            case STEP_TEXT_ELEMENT: {
                if (step->flags & RIGHT_AT) (top++)->value = load32(word_address(step->source));
                uint32_t i = (uint32_t)top[-1].value;
                if (i >= step->count) return fail(MSG_ARRAY_RANGE);
                top[-1].value = (uint64_t)(uintptr_t)(word_address(step->target) + STRING_ELEMENT_SIZE * i);
                top[-1].type = TYPE_STRING;
                break;
            }
            case STEP_TEXT_EQUAL: {
                top--;
                bool equal = strcmp(word_text(top[-1].value), word_text(top->value)) == 0;
                top[-1].value = step->code == OP_EQ ? equal : !equal;
                top[-1].type = TYPE_BOOLEAN;
                break;
            }
            case STEP_STEP_NUMBER:
                // With TO_ADDRESS the address on the stack is replaced by the result; otherwise
                // the variable's address is in the step and a new pair is pushed. Either way the
                // result is top[-1] when its type is set.
                if (step->flags & TO_ADDRESS) {
                    top[-1].value = step_value(step->code, word_address(top[-1].value));
                } else {
                    top->value = step_value(step->code, word_address(step->target));
                    top++;
                }
                top[-1].type = step->type;
                break;
            case STEP_STORE_NUMBER: {
                uint8_t* at = word_address(step->target);
                // The address is on top and is popped first. The value is then the pair below, or
                // with RIGHT_AT a number loaded into the place just freed. It stays on the stack
                // as the value of the assignment.
                if (step->flags & TO_ADDRESS) at = word_address((--top)->value);
                if (step->flags & RIGHT_AT) (top++)->value = load32(word_address(step->source));
                store32(at, (uint32_t)top[-1].value);
                top[-1].type = step->type;
                break;
            }
            // A new step kind needs a case above before any writer makes it: reaching this line is
            // undefined behavior.
            default: __builtin_unreachable();  // the writers make no other step
        }
    }
}

// --- loop programs ------------------------------------------------------------
//
// A compiled loop is one program: a copy of the kept program of each of its
// expressions, each after a line step, with control steps between them.
// Bound: LOOP_STEPS_MAX x 32 bytes, 4 MB; a loop that does not fit is not
// compiled.

uint32_t loop_program_size() {
    // Taken before a loop is added, this is the start to give run_loop_program and the size to
    // give drop_loop_programs if adding fails.
    return loop_steps_used;
}

void drop_loop_programs(uint32_t size) {
    loop_steps_used = size;
}

// AND and OR are kept out of the merged steps: a STEP_DECIDED may skip such a step with the answer
// already on the stack, and would then skip a merged test or store too.
static bool is_logic_step(const ProgramStep& step) {
    return step.code == OP_AND || step.code == OP_OR;
}

// A ++, -- or store into a variable's number just written, whose value is
// dropped (PROGRAM_DROP) or ends a statement (PROGRAM_END_STATEMENT), is
// made one step that leaves nothing; true when it was.
static bool end_in_last_step(bool statement, uint32_t record) {
    if (loop_steps_used == 0) return false;
    ProgramStep& last = loop_steps[loop_steps_used - 1];
    // With TO_ADDRESS the target is on the operand stack, but the statement steps take it from the
    // step itself.
    if ((last.flags & TO_ADDRESS) != 0) return false;
    if (last.kind == STEP_STEP_NUMBER) {
        last.kind = STEP_STEP_STATEMENT;
    } else if (last.kind != STEP_STORE_NUMBER) {
        return false;
    } else if (statement && !(last.flags & RIGHT_AT) && loop_steps_used >= 2 &&
               loop_steps[loop_steps_used - 2].kind == STEP_WORDS_AT_AT &&
               loop_steps[loop_steps_used - 2].target == last.target &&
               !is_logic_step(loop_steps[loop_steps_used - 2])) {
        // `x = x op y`: the operation and the store in one step.
        ProgramStep& words = loop_steps[loop_steps_used - 2];
        // For `i = i + n`, the STEP_WORDS_AT_AT on i and n becomes the update and the store to i
        // after it is removed. Only statements qualify, because this step has no UNCHECKED form
        // and always tests for a stop.
        words.kind = STEP_UPDATE_STATEMENT;
        words.count = record;
        loop_steps_used--;
        return true;
    } else {
        last.kind = STEP_STORE_STATEMENT;
    }
    last.count = record;
    if (!statement) last.flags |= UNCHECKED;
    return true;
}

bool add_loop_step(LoopStepKind kind, uint32_t operand) {
    // Merging needs no room, so it is tried before the test for a full pool.
    if (kind == PROGRAM_DROP && end_in_last_step(false, 0)) return true;
    if (loop_steps_used >= LOOP_STEPS_MAX) return false;
    // Indexed by LoopStepKind: the order must match that enum entry for entry, so PROGRAM_PUSH,
    // the eighth, gives STEP_ARG.
    static const StepKind KINDS[] = {STEP_END_STATEMENT, STEP_CHECK_STOP, STEP_DROP, STEP_JUMP, STEP_UNLESS,
                                     STEP_ROUND,         STEP_DONE,       STEP_ARG,  STEP_STOP};
    ProgramStep step = step_of(KINDS[kind], 0);
    step.count = operand;
    loop_steps[loop_steps_used++] = step;
    return true;
}

bool add_loop_statement_end(uint32_t record) {
    return end_in_last_step(true, record) || add_loop_step(PROGRAM_END_STATEMENT, record);
}

bool add_loop_round(uint32_t record, uint32_t next) {
    if (!add_loop_step(PROGRAM_ROUND, record)) return false;
    // The step is added as a plain round first because add_loop_step fills only count, with the
    // record; the jump goes into target.
    loop_steps[loop_steps_used - 1].kind = STEP_ROUND_JUMP;
    loop_steps[loop_steps_used - 1].target = next;
    return true;
}

bool add_loop_unless(uint32_t* at) {
    // A comparison of numbers just written tests and jumps in one step.
    if (loop_steps_used > 0) {
        ProgramStep& last = loop_steps[loop_steps_used - 1];
        if (!is_logic_step(last) && (last.kind == STEP_WORDS_AT_AT || last.kind == STEP_WORDS_AT)) {
            // Source addresses and the SIGNED flag stay as they are; only count becomes the jump,
            // set later. Any word operation but AND and OR is merged, not just comparisons, as
            // zero means false for all of them.
            last.kind = last.kind == STEP_WORDS_AT_AT ? STEP_TEST_AT_AT : STEP_TEST_AT;
            *at = loop_steps_used - 1;
            return true;
        }
    }
    *at = loop_steps_used;
    // The 0 is a placeholder: until set_loop_jump is called on *at, the jump would lead to the
    // first step of the pool.
    return add_loop_step(PROGRAM_UNLESS, 0);
}

bool add_loop_steps(const ProgramStep* steps, uint32_t count, int64_t line, uint32_t record) {
    // Room for the line step is asked for even when there is none, and before anything is written,
    // so a refusal leaves the pool unchanged.
    if (loop_steps_used + 1 + count > LOOP_STEPS_MAX) return false;
    if (record != NO_LINE_RECORD) {
        ProgramStep at = step_of(STEP_LINE, 0);
        at.count = record;
        at.target = (uint64_t)line;
        loop_steps[loop_steps_used++] = at;
    }
    // A STEP_RESULT or STEP_DONE among the copied steps would end the whole loop program there, so
    // count has to leave the closing step out.
    memcpy(loop_steps + loop_steps_used, steps, count * sizeof(ProgramStep));
    loop_steps_used += count;
    return true;
}

bool add_loop_fault(MessageId fault, int64_t line, uint32_t record) {
    ProgramStep failure = step_of(STEP_FAIL, 0);
    failure.count = fault;
    return add_loop_steps(&failure, 1, line, record);
}

void set_loop_jump(uint32_t at, uint32_t to) {
    // Fits the jumps that keep their index in count. STEP_ROUND_JUMP keeps its record there, so
    // its destination is fixed when it is added.
    loop_steps[at].count = to;
}

LoopRun run_loop_program(uint32_t start, uint32_t* record) {
    // Needed only for the call: STEP_DONE sets neither, and an exit value travels on the
    // ValueStack instead.
    uint64_t value, type;
    int run = run_program(loop_steps + start, &value, &type, record);
    return run == 1 ? LOOP_RUN_DONE : run == 0 ? LOOP_RUN_FAILED : LOOP_RUN_STOPPED;
}
