// The flat programs of kept parses, shared by the program writer
// (program_writer.cpp), which writes one from a parsed tree, and the step
// loop (evaluator.cpp), which runs it.
#pragma once

#include <cstdint>

#include "../frontend/messages.h"
#include "../frontend/operators.h"

// --- flat programs ------------------------------------------------------------
//
// A kept tree is turned into a program in postfix order: each step takes its
// operands from the top of a small stack of (value, type) pairs and leaves
// its result there, calling the same rule functions in the same order as the
// tree walk, so that values, side effects and messages are the same.
//
// Where the operand types of a node are known when its program is written
// (declared variables and literals, and what the operators make of them:
// storage and a record's type stay as they are for the whole run), the
// node's type check is made then and a typed step does only the operation.
// A typed step also reads a number operand straight from its storage when
// nothing runs between that read and the operation: its last operand, or
// both when both are variables or literals. The second operand of a typed
// `&&` or `||` is passed over where the first decides, when running it
// could neither fail nor change anything.

enum StepKind : uint8_t {
    STEP_SYMBOL,           // code: a variable or literal
    STEP_NUMBER_AT,        // target: the storage of a number or boolean, type: its type
    STEP_CONSTANT,         // code: a named constant asked for when it runs
    STEP_VALUE,            // target: a value fixed when the program was written, type: its type
    STEP_CALL_BEGIN,       // refused while declaring
    STEP_ARG,              // pushes the operand on top onto the ValueStack
    STEP_ARG_EMPTY,        // pushes (0, TYPE_NONE)
    STEP_CALL,             // code: the built-in, count: its arguments
    STEP_INDEX,            // code: the indexed leaf; the index on top becomes the element's address
    STEP_LOAD,             // an element's address on top becomes its contents
    STEP_UNARY,            // code: the operator
    STEP_BINARY,           // code: the operator
    STEP_STEP_ELEMENT,     // code: ++ or --, on the element whose address is on top
    STEP_STEP_VARIABLE,    // code: ++ or --, target: the variable's symbol code
    STEP_ASSIGN_ELEMENT,   // the right-hand value, then the element's address
    STEP_ASSIGN_VARIABLE,  // target: the variable's symbol code; the right-hand value on top
    STEP_STEP_STORAGE,     // code: ++ or --, target: a variable's storage, type: its type
    STEP_ASSIGN_STORAGE,   // target: a variable's storage, type: its type
    STEP_FAIL,             // count: the message
    // Typed steps; type is the type of their result.
    STEP_WORDS,        // code: a binary operator whose check two number or boolean operands passed
    STEP_WORDS_AT,     // STEP_WORDS with the last operand read from source
    STEP_WORDS_AT_AT,  // STEP_WORDS with the operands read from target and source
    STEP_DECIDED,      // code: `&&` or `||` whose first operand on top decides it; count: the steps passed over then
    // Control steps of loop programs; count: a hand-over record, or a step of the pool.
    STEP_LINE,           // an expression follows: its line is target, its record count
    STEP_END_STATEMENT,  // drops an expression statement's value; a stop requested stops the run
    STEP_CHECK_STOP,     // a stop requested stops the run
    STEP_DROP,           // drops the value on top
    STEP_JUMP,           // goes on at step count
    STEP_UNLESS,         // drops the value on top; goes on at step count when it is 0
    STEP_ROUND,          // counts a loop round; a stop requested stops the run
    STEP_DONE,           // the end of a loop program
    STEP_RESULT,         // the end of an expression's program: its value is the pair on top
    STEP_STOP,           // requests a stop and stops the run
    STEP_TEST_AT_AT,     // STEP_WORDS_AT_AT whose result is tested: goes on at step count when it is 0
    STEP_TEST_AT,        // STEP_WORDS_AT whose result is tested: goes on at step count when it is 0
    STEP_ROUND_JUMP,     // STEP_ROUND, then goes on at step target
    STEP_STEP_STATEMENT,   // STEP_STEP_NUMBER on a variable as a statement: nothing is left, then STEP_END_STATEMENT
    STEP_STORE_STATEMENT,  // STEP_STORE_NUMBER into a variable as a statement: nothing is left, then STEP_END_STATEMENT
    STEP_UPDATE_STATEMENT,  // `x = x op y` on numbers as a statement: STEP_WORDS_AT_AT stored into target, then STEP_END_STATEMENT
    STEP_WORD_UNARY,     // code: a prefix operator whose check a number or boolean operand passed
    STEP_ELEMENT,        // target: element 0 of a number array, count: its elements; the index on top
    STEP_TEXT_ELEMENT,   // STEP_ELEMENT of a string array: the element's address (its contents)
    STEP_TEXT_EQUAL,     // code: `==` or `!=` on two strings
    STEP_STEP_NUMBER,    // code: ++ or -- on a long or ulong at target (or at the address on top)
    STEP_STORE_NUMBER,   // the right-hand value into the number or boolean at target (or the address on top)
};

// How a typed step finds its operands.
constexpr uint8_t RIGHT_AT = 2;     // STEP_ELEMENT, STEP_STORE_NUMBER: the index or the value is read from source
constexpr uint8_t SIGNED = 4;       // STEP_WORDS...: the first operand is a long
constexpr uint8_t CONTENTS = 8;     // STEP_ELEMENT: the element's contents, not its address
constexpr uint8_t TO_ADDRESS = 16;  // the target is the element whose address is on top
constexpr uint8_t FIXED_DIVISOR = 32;  // STEP_WORDS_AT...: `/` or `%` by a literal other than 0
constexpr uint8_t UNCHECKED = 64;      // STEP_..._STATEMENT: a value dropped, with no look at a stop request

struct ProgramStep {
    StepKind kind;
    uint8_t flags;
    uint16_t node;    // the node the step computes: its text slot
    uint32_t count;   // arguments of a call, elements of an array, or a message
    uint32_t code;    // an operator, a symbol, a constant or a built-in
    uint32_t type;    // a value type
    uint64_t target;  // a storage address, or the symbol code of a variable target
    uint64_t source;  // the storage of the last operand
};

// Writes the program of tree node n (its value; an element's contents when
// `contents` is set) from steps[*used]; false when it does not fit. *type is
// the type the node's value will have, when that is known now, else 0.
struct ProgramWriter {
    ProgramStep* steps;
    uint32_t room;
    uint32_t used;
    bool add(const ProgramStep& step) {
        if (used >= room) return false;
        steps[used++] = step;
        return true;
    }
};
inline ProgramStep step_of(StepKind kind, uint64_t n, uint64_t code = 0) {
    ProgramStep step{};
    step.kind = kind;
    step.node = (uint16_t)n;
    step.code = (uint32_t)code;
    return step;
}

bool write_node(ProgramWriter& w, uint64_t n, bool contents, uint64_t* type);

// Whether a step can neither fail nor change anything.
bool step_is_pure(const ProgramStep& step);
