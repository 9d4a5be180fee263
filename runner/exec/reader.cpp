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
#include "places.h"

uint32_t body_depth;
static uint32_t deepest_body;  // the deepest body_depth reached since it was last set

bool enter_body() {
    if (body_depth >= STATEMENT_NESTING_MAX) return fail(MSG_STATEMENT_NESTING_TOO_DEEP);
    body_depth++;
    if (body_depth > deepest_body) deepest_body = body_depth;
    return true;
}

namespace {

constexpr uint16_t NOT_RECORDED = 0xFFFF;  // a depth no body fits: stepped over word by word

// The record of the place at the cursor, when there can be one. At the end
// of the program a step-over reads nothing, and the cursor it leaves is the
// one it found, so no record is made there.
StepOver* step_over_slot() {
    if (!keep_parsed_expressions || pushed_back || code_pos >= code_count || code_stream[code_pos].code == CODE_NONE)
        return nullptr;
    places_epoch();
    return &places[code_pos].step_over;
}

int skip_words();

// The two `;` of a for header, which do not end the statement: false when
// the program ends first.
bool pass_for_semicolons() {
    for (int semicolons = 0; semicolons < 2;) {
        uint64_t h = read_word();
        if (h == CODE_NONE) return false;
        if (h == OP_SEMICOLON) semicolons++;
    }
    return true;
}

// Gives back a word read, unless the read met the end (which does not move).
void give_back(uint64_t word) {
    if (word != CODE_NONE) push_back();
}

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
            if (!pass_for_semicolons()) return 1;
        } else if (c == KW_IF) {
            if (!skip_if()) return 0;
            if (braces == 0) return 1;
        }
        if (status == CODE_READ_LAST) return 1;  // that was the program's last word
    }
}

}  // namespace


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
    // The if's header, with the step-over's own messages.
    const Header& h = statement_header(KW_IF);
    if (!h.opened) {
        go_to(h.open_at);
        return fail(MSG_SKIP_LPAREN);
    }
    const HeaderList& condition = h.lists[0];
    if (condition.end == LIST_UNPARSED) {
        // Reading it again logs why it does not parse.
        const HeaderPart& part = header_part(condition, 0);
        go_to(part.at);
        return read_expression(part.first);
    }
    go_to(condition.after);
    if (condition.end == LIST_FAULT) return fail(MSG_SKIP_RPAREN);
    if (!skip_statement()) return 0;
    return else_follows() ? skip_statement() : 1;
}

RunItem read_run_item(uint64_t* word) {
    uint64_t c = read_word();
    *word = c;
    switch (c) {
        case CODE_NONE: return RUN_END;
        case OP_LBRACE: return RUN_OPEN;
        case OP_RBRACE: return RUN_CLOSE;
        case OP_SEMICOLON: return RUN_EMPTY;
        case KW_BREAK: return RUN_BREAK;
        case KW_CONTINUE: return RUN_CONTINUE;
        case KW_IF: return RUN_IF;
        case KW_WHILE: return RUN_WHILE;
        case KW_FOR: return RUN_FOR;
        case KW_EXIT: return RUN_EXIT;
        case KW_ELSE: return RUN_STRAY_ELSE;
    }
    if ((c & CODE_TYPE) != 0) return RUN_DECLARATION;
    if ((c & CODE_KEYWORD) != 0) return RUN_KEYWORD;
    return RUN_EXPRESSION;
}

MessageId misplaced_fault(RunItem item) {
    switch (item) {
        case RUN_DECLARATION: return MSG_DECLARATION_NOT_AT_HEAD;
        case RUN_STRAY_ELSE: return MSG_ELSE_WITHOUT_IF;
        default: return MSG_SYNTAX;
    }
}

RunStep read_run_step(RunReading* run, RunItem* item, uint64_t* word) {
    for (;;) {
        run->step_at = cursor_now();
        *item = read_run_item(word);
        switch (*item) {
            case RUN_END: return AT_PROGRAM_END;
            case RUN_OPEN: run->braces++; continue;
            case RUN_CLOSE:
                if (run->braces == 0) return AT_BRACE_TOO_MANY;
                if (--run->braces > 0) continue;
                end_run_at_brace();
                return AT_RUN_END;
            case RUN_EMPTY: return run_ends_after_statement(*run) ? AT_RUN_END : AT_EMPTY_STATEMENT;
            default: return AT_STATEMENT;
        }
    }
}

// --- passing over ------------------------------------------------------------------
//
// The whole-file check goes on after a fault where the runner would go on
// had it stepped over the statement: the step-over's reading, but with no
// condition parsed (its parentheses are matched instead) and no fault, and
// a `}` that closes nothing left to the run around.

namespace {

void pass_statement(uint32_t depth);

// The rest of an if after its keyword.
void pass_if(uint32_t depth) {
    uint64_t open = read_word();
    if (open != OP_LPAREN) return give_back(open);
    for (int parens = 1; parens > 0;) {
        uint64_t w = read_word();
        if (w == CODE_NONE) return;
        if (w == OP_LPAREN) parens++;
        if (w == OP_RPAREN) parens--;
    }
    pass_statement(depth + 1);
    // Unlike else_follows, nothing is read again at the end of the program.
    uint64_t w = read_word();
    if (w != KW_ELSE) return give_back(w);
    pass_statement(depth + 1);
}

void pass_statement(uint32_t depth) {
    if (depth > STATEMENT_NESTING_MAX) return;
    int64_t braces = 0;
    for (;;) {
        uint64_t c = read_word();
        if (c == CODE_NONE) return;
        if (c == OP_LBRACE) {
            braces++;
        } else if (c == OP_RBRACE) {
            if (--braces < 0) return push_back();
            if (braces == 0) return end_run_at_brace();
        } else if (c == OP_SEMICOLON) {
            if (braces == 0) return;
        } else if (c == KW_FOR) {
            if (!pass_for_semicolons()) return;
        } else if (c == KW_IF) {
            pass_if(depth);
            if (braces == 0) return;
        }
    }
}

}  // namespace

uint64_t word_position(const CodeCursor& at) {
    return at.pushed_back && at.pos > 0 ? at.pos - 1 : at.pos;
}

void pass_statement_at(uint64_t start) {
    code_pos = start;
    pushed_back = false;
    pass_statement(0);
}

bool pass_header_to_body(uint64_t inside, int semicolons) {
    code_pos = inside;
    pushed_back = false;
    for (int parens = 1;;) {
        uint64_t w = read_word();
        if (w == CODE_NONE) return false;
        if (w == OP_LBRACE || w == OP_RBRACE || (w == OP_SEMICOLON && --semicolons < 0)) {
            push_back();
            return false;
        }
        if (w == OP_LPAREN) parens++;
        if (w == OP_RPAREN && --parens == 0) return true;
    }
}

void pass_statement_end() {
    uint64_t w = read_word();
    if (w != OP_SEMICOLON) give_back(w);
}

void pass_brace_to_run_around() {
    push_back();
}

bool statement_end_follows() {
    return read_word() == OP_SEMICOLON;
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
    name->size_parses = read_expression_silently(name->size_first) != 0;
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

// --- statement headers --------------------------------------------------------
//
// A header is made the first time its keyword is run or stepped over and
// kept for its place (places.h): one per code-stream position at most
// (32,769 x 136 bytes), and the first words of the parts of all headers are
// each another word (32,768 x 20 bytes), so the stores never run out: 5.1 MB.

constexpr uint32_t HEADERS_MAX = CODE_STREAM_SIZE + 1;
constexpr uint32_t HEADER_PARTS_MAX = CODE_STREAM_SIZE;
static_assert(sizeof(Header) <= 136 && sizeof(HeaderPart) <= 20, "the bounds stated above");
HeaderPart header_parts[HEADER_PARTS_MAX];

namespace {

Header headers[HEADERS_MAX];
uint32_t headers_used, header_parts_used;
uint64_t headers_epoch;  // places_epoch() the headers belong to

void add_part(uint64_t first) {
    // A header's reading stops at any keyword, which no part begins with, so
    // no two headers share a part's first word: the store cannot run out.
    header_parts[header_parts_used++] = HeaderPart{(uint32_t)first, place_now()};
}

uint32_t parts_now() {
    return header_parts_used;
}

void end_list(HeaderList* list, ListEnd end, MessageId fault = MSG_COUNT) {
    list->end = end;
    list->fault = fault;
    list->after = place_now();
}

// One part from its first word `first`, read: false (the list ended) when
// it does not parse.
bool read_part(HeaderList* list, uint64_t first) {
    add_part(first);
    list->count++;
    if (read_expression_silently(first)) return true;
    end_list(list, LIST_UNPARSED);
    return false;
}

// Parts separated by `,` up to `close` (or a fault `wrong`), from the
// first word `w` already read.
void read_list(HeaderList* list, uint64_t w, uint64_t close, MessageId wrong) {
    list->first_part = parts_now();
    for (;;) {
        if (!read_part(list, w)) return;
        w = read_word();
        if (w == close) return end_list(list, LIST_READ);
        if (w != OP_COMMA) return end_list(list, LIST_FAULT, wrong);
        w = read_word();
    }
}

// `(` condition `)`; `ended_at_none`: the program's end where the
// condition should begin ends the statement (while).
void read_condition(Header* h, bool ended_at_none) {
    uint64_t first = read_word();
    HeaderList& list = h->lists[0];
    list.first_part = parts_now();
    if (first == CODE_NONE && ended_at_none) return end_list(&list, LIST_PROGRAM_ENDED);
    if (!read_part(&list, first)) return;
    if (read_word() == OP_RPAREN) return end_list(&list, LIST_READ);
    end_list(&list, LIST_FAULT, MSG_RPAREN_REQUIRED);
}

void read_for(Header* h) {
    // The initialisation.
    HeaderList* list = &h->lists[0];
    list->first_part = parts_now();
    uint64_t w = read_word();
    if (w == CODE_NONE) return end_list(list, LIST_PROGRAM_ENDED);
    if (w == OP_SEMICOLON)
        end_list(list, LIST_READ);
    else
        read_list(list, w, OP_SEMICOLON, MSG_FOR_INITIALISATION);
    if (list->end != LIST_READ) return;
    // The condition.
    list = &h->lists[1];
    list->first_part = parts_now();
    w = read_word();
    if (w == CODE_NONE) return end_list(list, LIST_PROGRAM_ENDED);
    if (w == OP_SEMICOLON) {
        end_list(list, LIST_READ);
    } else {
        if (!read_part(list, w)) return;
        if (read_word() == OP_SEMICOLON)
            end_list(list, LIST_READ);
        else
            return end_list(list, LIST_FAULT, MSG_SEMICOLON_REQUIRED);
    }
    // The increment.
    list = &h->lists[2];
    list->first_part = parts_now();
    w = read_word();
    if (w == OP_RPAREN) return end_list(list, LIST_READ);
    read_list(list, w, OP_RPAREN, MSG_FOR_EXPRESSION);
}

// The value of an exit and the word that must end it (given back).
void read_exit(Header* h) {
    uint64_t w = read_word();
    HeaderList& list = h->lists[0];
    list.first_part = parts_now();
    if (w == OP_SEMICOLON) {
        h->plain_exit = true;
        push_back();
        return end_list(&list, LIST_READ);
    }
    if (!read_part(&list, w)) return;
    uint64_t end = read_word();
    if (end != OP_SEMICOLON && end != OP_RBRACE && end != CODE_NONE)
        return end_list(&list, LIST_FAULT, MSG_STATEMENT_END);
    if (end != CODE_NONE) push_back();
    end_list(&list, LIST_READ);
}

// Reads the header after `keyword` into *h.
void read_header(uint64_t keyword, Header* h) {
    *h = Header{};
    if (keyword == KW_EXIT) {
        read_exit(h);
    } else {
        h->opened = read_word() == OP_LPAREN;
        h->open_at = place_now();
        if (h->opened && keyword == KW_FOR)
            read_for(h);
        else if (h->opened)
            read_condition(h, keyword == KW_WHILE);
    }
    h->end = place_now();
}


}  // namespace

const Header& statement_header(uint64_t keyword) {
    uint64_t now = places_epoch();
    if (headers_epoch != now) {
        headers_used = header_parts_used = 0;
        headers_epoch = now;
    }
    uint32_t& entry = places[code_pos].header;
    if (entry == 0) {
        CodeCursor start = cursor_now();
        read_header(keyword, &headers[headers_used]);
        entry = ++headers_used;
        set_cursor(start);
    }
    return headers[entry - 1];
}
