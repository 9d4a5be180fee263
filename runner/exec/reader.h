// The statement reader, the one reading of statement words that the
// executor, the loop programs and the checker share: the steps of a run
// (its braces, where it ends, the kind of each statement that begins), the
// headers of if, while, for and exit, declarations, the step-over of a
// statement as the executor does it with a branch or body it does not run,
// and the records of a loop read ahead for its loop program
// (run_records.h).
// What each step-over found (where it ends, how deep its bodies nest, the
// faults it met) is recorded by the place it starts, so that a later
// step-over from there moves the cursor at once. Stepping over only reads:
// a condition inside is parsed, never evaluated, and a fault is logged only
// when a step-over reaches it, with the text and line the word-by-word
// reading gives.
#pragma once

#include <cstdint>

#include "../frontend/codestream.h"  // CodeCursor
#include "../frontend/messages.h"

// Statement bodies being run or stepped over inside one another: past this
// depth a body is refused, so that no script can exhaust the interpreter
// thread's stack (expressions have their own cap).
constexpr uint32_t STATEMENT_NESTING_MAX = 256;

extern uint32_t body_depth;  // statement bodies run or stepped over, one inside another

// Takes one more level of bodies for a nested run or a step-over; false,
// logged, past the cap.
bool enter_body();

// Steps over the statement at the cursor: 1, or 0 after the fault was
// logged (the cursor then stands where it was met).
int skip_statement();
// Steps over the statement at the cursor without logging anything: true,
// with the levels of bodies it went through, when it meets no fault; the
// cursor is left where it ended (or met its fault).
bool step_over_cleanly(uint32_t* depth);
// The rest of an if after its keyword, stepped over.
int skip_if();

// --- runs ------------------------------------------------------------------------

// What a run meets next: a mark, or the kind of statement that begins.
enum RunItem : uint8_t {
    RUN_END,          // nothing is left
    RUN_OPEN,         // `{`
    RUN_CLOSE,        // `}`
    RUN_EMPTY,        // `;`
    RUN_DECLARATION,  // a type keyword
    RUN_BREAK,
    RUN_CONTINUE,
    RUN_IF,
    RUN_WHILE,
    RUN_FOR,
    RUN_EXIT,
    RUN_STRAY_ELSE,   // an else that follows no then part
    RUN_KEYWORD,      // any other keyword: it begins no statement
    RUN_EXPRESSION,   // the first word of an expression statement
};

// Reads the next word of a run: what it is, and the word in *word.
RunItem read_run_item(uint64_t* word);

// What a statement that only fails where it stands logs: a declaration
// after the first statement, a stray else, a keyword that begins none.
MessageId misplaced_fault(RunItem item);

// How a run is part of the statement around it: the top level, the then or
// else part of an if, the body of a loop.
enum Via : uint8_t { VIA_TOP, VIA_THEN, VIA_ELSE, VIA_BODY };

// A run as it reads on: the braces it holds open, and whether it is a
// nested run (one statement or one block, the body or branch of another
// statement) or the top level.
struct RunReading {
    int64_t braces;
    bool nested;
    CodeCursor step_at;  // the cursor before the word of the step read last (its braces read)
};

// What a run reads next, its braces counted.
enum RunStep : uint8_t {
    AT_STATEMENT,        // a statement begins: its first word's item and the word
    AT_EMPTY_STATEMENT,  // a `;` that is an empty statement of the run
    AT_RUN_END,          // a `;` that ends a nested run, or a `}` that closes the run's braces
    AT_BRACE_TOO_MANY,   // a `}` that closes nothing (the braces stay at 0)
    AT_PROGRAM_END,      // nothing is left; braces still open are a fault
};

// Reads on in a run to its next step. Braces opened and closed within it
// are counted; a `}` that brings them back to 0 ends the run as a `;` would
// (end_run_at_brace), the top level's too.
RunStep read_run_step(RunReading* run, RunItem* item, uint64_t* word);

// A statement of a nested run that holds no brace open ends the run.
inline bool run_ends_after_statement(const RunReading& run) {
    return run.nested && run.braces == 0;
}

// Reads the word after an expression statement: true when it is the `;`
// that ends it.
bool statement_end_follows();

// The word after an if's then part: true, read, when it is `else`;
// otherwise it is given back, also at the end of the program, where the
// word given back is the last one read again.
bool else_follows();

// --- passing over ------------------------------------------------------------------
//
// The whole-file check's way on after a fault: where the runner would go on
// had it stepped over what failed. Passing over reads as stepping over does,
// but parses no condition and meets no fault.

// Where the word that the next read from a cursor returns sits in the code
// stream.
uint64_t word_position(const CodeCursor& at);
// Passes over the statement that starts at code position `start`; a `}` that
// closes nothing is given back to the run around.
void pass_statement_at(uint64_t start);
// After a fault inside a header's parentheses (`inside` is the position after
// the `(`, or where a missing `(` should stand): the cursor goes past the
// matching `)`, so that the body can still be checked. false, the word that
// stopped it given back, when a brace, the end or more `;` than the header
// holds (`semicolons`) come first.
bool pass_header_to_body(uint64_t inside, int semicolons);
// The `;` after a break or continue, taken when it is there.
void pass_statement_end();
// A `}` that closes nothing in a nested run, read just now, is given back to
// the block around it, whose braces it may close.
void pass_brace_to_run_around();

// A `}` that brings a run's braces back to 0 ends it as a `;` would: a word
// given back after it is read again as `;`.
inline void end_run_at_brace() {
    current_code = OP_SEMICOLON;
}


// A declaration after its type keyword, read ahead to its end or to its
// first fault without running anything: the names in the order written,
// each with its array size still to be evaluated. The executor declares them
// in order and logs the fault once it has declared those before it.
struct DeclaredName {
    uint64_t symbol;       // record index
    bool array;            // declared with a size
    bool size_parses;      // array: its size parses (what follows it is read)
    bool takes_storage;    // no fault stands between its size and its storage
    uint64_t size_first;   // array: the first word of the size
    CodeCursor size_at;    // array: the cursor just after that word
};
struct Declaration {
    uint32_t count;        // names, in declared_names
    MessageId fault;       // MSG_COUNT: none after the names
    CodeCursor end;        // the cursor at the end, or where the fault was met
};
extern DeclaredName declared_names[SYMBOL_TABLE_SIZE];

// Reads the declaration at the cursor, which is left where it was.
void read_declaration(Declaration* out);

// --- statement headers --------------------------------------------------------
//
// The words of an if, while or for header and the rest of an exit, read once
// from the word after the keyword: where each expression starts and where
// its parse ends, and what stands where a mark of the header must be. The
// executor and the loop programs take the header from here and read no mark
// themselves; the step-over of an if reads it too (with its own messages).

// How a list of a header (a condition is a list of one) ended.
enum ListEnd : uint8_t {
    LIST_READ,            // with the mark after it
    LIST_FAULT,           // with a fault at fault_at
    LIST_UNPARSED,        // its last part does not parse: evaluating that part logs why
    LIST_PROGRAM_ENDED,   // nothing was left where its first part should be
};

// A cursor as a header keeps it: code words and lines fit 32 bits.
struct HeaderPlace {
    uint32_t pos;
    uint32_t code;
    int32_t line;
    bool pushed_back;
};
inline HeaderPlace place_of(const CodeCursor& at) {
    return HeaderPlace{(uint32_t)at.pos, (uint32_t)at.code, (int32_t)at.line, at.pushed_back};
}
inline HeaderPlace place_now() {
    return place_of(cursor_now());
}
inline CodeCursor cursor_of(const HeaderPlace& at) {
    return CodeCursor{at.pos, at.code, at.line, at.pushed_back};
}
inline void go_to(const HeaderPlace& at) {
    set_cursor(cursor_of(at));
}

struct HeaderPart {
    uint32_t first;   // the expression's first word
    HeaderPlace at;   // the cursor just after that word, where reading it goes on
};

struct HeaderList {
    uint32_t first_part;  // in header_parts
    uint32_t count;       // parts, the unparsed one included
    ListEnd end;
    MessageId fault;      // LIST_FAULT
    HeaderPlace after;    // LIST_READ: after its closing mark; LIST_FAULT: after the word read in the mark's place
};

// Lists: if and while [0] the condition; for [0] initialisation, [1]
// condition, [2] increment; exit [0] the value (none for `exit;`).
struct Header {
    bool opened;          // if, while, for: `(` follows the keyword
    bool plain_exit;      // exit: `;` follows it
    HeaderPlace open_at;  // after the word read in the place of `(`
    HeaderList lists[3];
    HeaderPlace end;      // where the executor's reading of the header leaves the cursor
};
extern HeaderPart header_parts[];

// The header of the statement whose keyword (KW_IF, KW_WHILE, KW_FOR or
// KW_EXIT) was read just now (nothing given back); the cursor is left
// where it was. Made once per place and kept.
const Header& statement_header(uint64_t keyword);

inline const HeaderPart& header_part(const HeaderList& list, uint32_t i) {
    return header_parts[list.first_part + i];
}
