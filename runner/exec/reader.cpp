// The statement reader's step-overs. One record per code-stream position,
// made the first time a step-over starts there (with nothing given back),
// for the code stream it was read from: 32,769 x 48 bytes.
//
// A record is read at a depth of its own, from level 0, so that it holds
// for any depth it is used at where its bodies fit under the nesting cap;
// where they do not, the statement is stepped over word by word at the
// depth it is met, and the cap is met where that reading meets it.
#include "reader.h"

#include <cstring>

#include "../frontend/codestream.h"
#include "../frontend/messages.h"
#include "evaluator.h"

uint32_t body_depth;
static uint32_t deepest_body;  // the deepest body_depth reached since it was last set

bool enter_body() {
    if (body_depth >= STATEMENT_NESTING_MAX) return fail(MSG_STATEMENT_NESTING_TOO_DEEP);
    body_depth++;
    if (body_depth > deepest_body) deepest_body = body_depth;
    return true;
}

namespace {

constexpr uint32_t FAULTS_RECORDED = 2;  // a parse gives at most two, the rest one

// What stepping over from one place found.
struct StepOver {
    CodeCursor end;           // the cursor after it: where it ended, or where it met its fault
    uint16_t depth;           // levels of bodies it went through, its own included; 0: not read yet
    uint8_t fault_count;      // faults met, logged in order at the end's line when it is used
    bool ok;                  // it ended without a fault
    MessageId faults[FAULTS_RECORDED];
};
constexpr uint16_t NOT_RECORDED = 0xFFFF;  // a depth no body fits: stepped over word by word

static_assert(sizeof(StepOver) <= 48, "the bound stated above");
StepOver step_overs[CODE_STREAM_SIZE + 1];
uint64_t step_overs_for_stream;  // code_stream_generation they belong to

// The record of the place at the cursor, when there can be one. At the end
// of the program a step-over reads nothing, and the cursor it leaves is the
// one it found, so no record is made there.
StepOver* step_over_slot() {
    if (!keep_parsed_expressions || pushed_back || code_pos >= code_count || code_stream[code_pos].code == CODE_NONE)
        return nullptr;
    if (step_overs_for_stream != code_stream_generation) forget_step_overs();
    return &step_overs[code_pos];
}

int skip_words();

// Steps over the statement at the cursor word by word at the depth it is met.
int step_over_words() {
    uint32_t outer_deepest = deepest_body;
    deepest_body = body_depth;
    int ok = 0;
    if (enter_body()) {
        ok = skip_words();
        body_depth--;
    }
    if (deepest_body < outer_deepest) deepest_body = outer_deepest;
    return ok;
}

// Reads the step-over from the cursor into *record, from level 0 and with
// its faults noted instead of logged. false when it cannot be used again: it met
// the nesting cap, more faults than a record holds, or a fault away from
// where it ended.
bool read_step_over(StepOver* record) {
    uint32_t outer_body = body_depth, outer_deepest = deepest_body;
    bool unlogged = failures_unlogged;
    uint32_t noted = noted_failure_count;
    failures_unlogged = true;
    noted_failure_count = 0;
    body_depth = deepest_body = 0;
    int ok = enter_body() && skip_words();
    uint32_t depth = deepest_body;
    uint32_t faults = noted_failure_count;
    body_depth = outer_body;
    deepest_body = outer_deepest;
    failures_unlogged = unlogged;
    noted_failure_count = noted;
    if (faults > FAULTS_RECORDED || depth > STATEMENT_NESTING_MAX) return false;
    for (uint32_t i = 0; i < faults; i++)
        if (noted_failures[i].id == MSG_STATEMENT_NESTING_TOO_DEEP || noted_failures[i].line != current_line)
            return false;
    *record = StepOver{};
    record->end = cursor_now();
    record->depth = (uint16_t)depth;
    record->fault_count = (uint8_t)faults;
    record->ok = ok != 0;
    for (uint32_t i = 0; i < faults; i++) record->faults[i] = noted_failures[i].id;
    return true;
}

// The cursor, the depth and the log as stepping over word by word from
// body_depth would leave them.
int use_step_over(const StepOver& record) {
    if (body_depth + record.depth > deepest_body) deepest_body = body_depth + record.depth;
    set_cursor(record.end);
    for (uint32_t i = 0; i < record.fault_count; i++) fail(record.faults[i]);
    return record.ok;
}

int skip_words() {
    int64_t braces = 0;
    for (;;) {
        uint64_t c;
        CodeRead status = next_code(&c);
        if (c == CODE_NONE) return status != CODE_READ_END_MARK;
        if (c == OP_LBRACE) {
            braces++;
        } else if (c == OP_RBRACE) {
            braces--;
            if (braces < 0) return fail(MSG_SKIP_BRACE);
            if (braces == 0) {
                end_run_at_brace();
                return 1;
            }
        } else if (c == OP_SEMICOLON) {
            if (braces == 0) return 1;
        } else if (c == KW_FOR) {
            // The two `;` of the header do not end the statement.
            for (int semicolons = 0; semicolons < 2;) {
                uint64_t h = read_word();
                if (h == CODE_NONE) return 1;
                if (h == OP_SEMICOLON) semicolons++;
            }
        } else if (c == KW_IF) {
            if (!skip_if()) return 0;
            if (braces == 0) return 1;
        }
        if (status == CODE_READ_LAST) return 1;  // that was the program's last word
    }
}

}  // namespace

void forget_step_overs() {
    memset(step_overs, 0, sizeof step_overs);
    step_overs_for_stream = code_stream_generation;
}

int skip_statement() {
    StepOver* slot = step_over_slot();
    if (slot && slot->depth == 0) {
        CodeCursor start = cursor_now();
        if (!read_step_over(slot)) slot->depth = NOT_RECORDED;
        set_cursor(start);
    }
    if (slot && slot->depth != 0 && body_depth + slot->depth <= STATEMENT_NESTING_MAX) return use_step_over(*slot);
    return step_over_words();
}

bool step_over_cleanly(uint32_t* depth) {
    StepOver record;
    if (!read_step_over(&record) || record.fault_count != 0 || !record.ok) return false;
    *depth = record.depth;
    return true;
}

int skip_if() {
    if (read_word() != OP_LPAREN) return fail(MSG_SKIP_LPAREN);
    if (!read_expression(read_word())) return 0;
    if (read_word() != OP_RPAREN) return fail(MSG_SKIP_RPAREN);
    if (!skip_statement()) return 0;
    return else_follows() ? skip_statement() : 1;
}

bool else_follows() {
    if (read_word() == KW_ELSE) return true;
    push_back();
    return false;
}

// --- declarations -----------------------------------------------------------------

// Every name of a declaration is a variable that the tokenizer entered, and
// the tokenizer refuses a name entered twice: SYMBOL_TABLE_SIZE names at most.
DeclaredName declared_names[SYMBOL_TABLE_SIZE];

static bool is_variable_code(uint64_t code) {
    return is_symbol_code(code) && symbol_index(code) < symbol_count &&
           symbol_table[symbol_index(code)].name != nullptr;
}

// Parses an array size from its first word without logging: true when it
// parses, with the cursor after it.
static bool parse_size(uint64_t first) {
    bool unlogged = failures_unlogged;
    uint32_t noted = noted_failure_count;
    failures_unlogged = true;
    int parsed = read_expression(first);
    failures_unlogged = unlogged;
    noted_failure_count = noted;
    return parsed != 0;
}

// The rest of the declaration after the name, or the fault there.
static MessageId read_declared_name(uint64_t symbol, DeclaredName* name, bool* last) {
    *name = DeclaredName{symbol, false, false, true, CODE_NONE, CodeCursor{}};
    uint64_t s = read_word();
    if (s == OP_COMMA || s == OP_SEMICOLON) {
        *last = s == OP_SEMICOLON;
        return MSG_COUNT;
    }
    if (s != OP_LBRACKET) {
        name->takes_storage = false;
        return MSG_DECLARATION_2;
    }
    name->array = true;
    name->size_first = read_word();
    name->size_at = cursor_now();
    name->size_parses = parse_size(name->size_first);
    if (!name->size_parses) return MSG_COUNT;  // the executor's evaluation fails there
    if (read_word() != OP_RBRACKET) {
        name->takes_storage = false;
        return MSG_ARRAY_DECLARATION;
    }
    s = read_word();
    *last = s == OP_SEMICOLON;
    if (s == OP_SEMICOLON || s == OP_COMMA) return MSG_COUNT;
    return s == OP_LBRACKET ? MSG_ARRAY_ONE_DIMENSION : MSG_DECLARATION_2;
}

void read_declaration(Declaration* out) {
    CodeCursor start = cursor_now();
    out->count = 0;
    out->fault = MSG_COUNT;
    for (;;) {
        uint64_t n = read_word();
        if (n == CODE_NONE || n == OP_SEMICOLON) break;
        if (!is_variable_code(n) || out->count >= SYMBOL_TABLE_SIZE) {
            out->fault = MSG_DECLARATION_1;
            break;
        }
        DeclaredName& name = declared_names[out->count];
        bool last = false;
        MessageId fault = read_declared_name(symbol_index(n), &name, &last);
        if (name.takes_storage || name.array) out->count++;
        if (fault != MSG_COUNT) {
            out->fault = fault;
            break;
        }
        if (last || (name.array && !name.size_parses)) break;
    }
    out->end = cursor_now();
    set_cursor(start);
}
