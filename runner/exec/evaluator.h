// The expression evaluator: parses one expression from the code stream into a
// tree of nodes by precedence climbing, walks the tree once and leaves the
// (value, type) pair of the result on the ValueStack.
#pragma once

#include <cstdint>

#include "../frontend/messages.h"  // MessageId

// Node codes beside the operator, symbol, constant and built-in codes.
constexpr uint64_t NODE_ARG_LAST = 0x3000;  // argument followed by `)`
constexpr uint64_t NODE_ARG = 0x3001;       // argument followed by `,`
constexpr uint64_t NODE_ELEMENT = 0x2000;   // array element: left = the index node
constexpr uint64_t NODE_INDEX = 0x2001;     // left = indexed operand, right = index
constexpr uint64_t NO_NODE = ~uint64_t(0);

struct ExprNode {
    uint64_t code;
    uint64_t type;   // ValueType of the node's value once evaluated, 0 before
    uint64_t left;   // node index or NO_NODE
    uint64_t right;  // node index or NO_NODE
};

constexpr uint64_t NODE_ARRAY_SIZE = 4096;
// Parentheses, indexes, arguments, right-hand sides of `=` and prefix
// operators nest the parser's recursion; past this depth an expression is
// refused, so that no script can exhaust the interpreter thread's stack.
constexpr int EXPRESSION_NESTING_MAX = 256;

extern ExprNode expr_nodes[NODE_ARRAY_SIZE];
extern uint64_t node_count;

// Each reads the expression that starts with `first` (already read by the
// caller) and gives back the word that ended it with push_back; 1 on
// success, 0 after the failure was logged.
//
// read_expression only parses it (the reader steps over it so);
// push_expression_value leaves its value as one pair on the ValueStack (an
// exit value); expression_value gives its value without putting it there.
int read_expression(uint64_t first);
int push_expression_value(uint64_t first);
struct StackValue;
int expression_value(uint64_t first, StackValue* out);

// Whether the evaluator keeps each parse for the next visit of the same
// place in the code stream (the default), and the executor compiles loops.
// Cleared, every expression is parsed again on every visit and every loop
// read word by word: the reference the fuzzer and tests compare with.
extern bool keep_parsed_expressions;

// Drops every kept parse (the executor's reset does this).
void forget_parsed_expressions();

// For the loops the executor keeps compiled. keep_expression parses the
// expression that starts with `first`, read just before code_pos, when no
// parse of it is kept (logging no failure), and keeps it: true when a kept
// parse is there, named *start, with the cursor where the parse left it.
// cursor_after_kept moves the cursor where the parse of `start` left it.
bool keep_expression(uint64_t first, uint32_t* start);
// Whether the program of kept parse `start` can neither fail nor change
// anything, so that a run whose value is not used can be left out.
bool kept_expression_pure(uint32_t start);
void cursor_after_kept(uint32_t start);
// Whether the program of kept parse `start` is a fixed value other than 0.
bool kept_expression_true(uint32_t start);

// Programs of compiled loops, one pool for all: each expression is added as
// its kept parse's program after a step that sets its line and names its
// record (a number the executor gives), then control steps between them.
// A jump's operand is a step of the pool, set_loop_jump sets it later.
enum LoopStepKind : uint8_t {
    PROGRAM_END_STATEMENT,  // drops an expression statement's value; stops if a stop is requested
    PROGRAM_CHECK_STOP,     // stops if a stop is requested
    PROGRAM_DROP,           // drops the value of an expression
    PROGRAM_JUMP,           // goes on at the step given
    PROGRAM_UNLESS,         // drops the value of a condition; goes on at the step given when it is 0 (add_loop_unless)
    PROGRAM_ROUND,          // counts a loop round (count_round); stops if a stop is requested
    PROGRAM_DONE,           // the end of the program
    PROGRAM_PUSH,           // pushes the value of an expression onto the ValueStack (an exit value)
    PROGRAM_STOP,           // requests a stop and stops (`exit`)
};
enum LoopRun { LOOP_RUN_FAILED, LOOP_RUN_DONE, LOOP_RUN_STOPPED };
uint32_t loop_program_size();
void drop_loop_programs(uint32_t size);  // keeps the steps before `size`
bool add_loop_expression(uint32_t start, uint32_t record);
bool add_loop_step(LoopStepKind kind, uint32_t operand);  // operand: a record or a step
void set_loop_jump(uint32_t at, uint32_t to);
// Drops the value of the condition just added and jumps when it is 0; *at
// is the step whose jump set_loop_jump sets.
bool add_loop_unless(uint32_t* at);
// Drops the value of an expression statement just added (PROGRAM_END_STATEMENT).
bool add_loop_statement_end(uint32_t record);
// Counts a loop round (PROGRAM_ROUND), then goes on at step `next`.
bool add_loop_round(uint32_t record, uint32_t next);
// A statement that fails when it is reached, with `fault` at `line`.
bool add_loop_fault(MessageId fault, int64_t line, uint32_t record);
// Runs the program from step `start`: done, failed (logged) or stopped;
// *record is the record of the step that stopped it or of the expression
// that failed.
LoopRun run_loop_program(uint32_t start, uint32_t* record);

// Address of a text as a value word, and back.
inline uint64_t text_word(const char* text) {
    return (uint64_t)(uintptr_t)text;
}
inline const char* word_text(uint64_t word) {
    return (const char*)(uintptr_t)word;
}
