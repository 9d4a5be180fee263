// The whole-file check. The statement walk reads the code stream in the
// order and with the reads of the executor's runs (run_statements, the
// declarations, if, for, while, exit), so that a fault is found at the line
// and with the message the runner gives it; expressions go through the
// evaluator's own parser, and the branches and bodies the runner may step
// over instead are also stepped over by the executor's skip_statement, whose
// messages differ. Where the runner evaluates, the parsed tree is looked at
// in the order the evaluation would take: storage of variables, targets of
// `=`, `++` and `--`, indexes, and the calls' arguments against the built-in
// table (check_expressions.h). Where the runner reads on from a place the
// walk does not reach (the way out of a break or continue, the reading after
// a step-over that ran to the end of the program), that reading is followed
// on the side, from the runs being checked.
#include "checker.h"

#include <cstring>

#include "../frontend/codestream.h"
#include "../frontend/messages.h"
#include "../frontend/operators.h"
#include "../frontend/tokenizer.h"
#include "../frontend/vocabulary.h"
#include "check_expressions.h"
#include "evaluator.h"
#include "executor.h"
#include "host.h"
#include "reader.h"
#include "valuestack.h"

// The bodies being checked one inside another are counted in the executor's
// own body_depth, so that the executor's step-over of a branch starts from
// the depth at which the runner would step over it and refuses a statement
// nested too deep at the same place: once, not at every level above it.

namespace {

uint32_t loops_around;  // loop bodies around the statement being checked
bool abandoned;       // bodies nest too deep to go on

// The runs being checked, one inside another: how each was entered, its
// reading as it stands now (the braces it has open) and the depth of bodies
// it runs at. The readings on the side go out through them.
struct RunFrame {
    Via via;
    const RunReading* reading;
    uint32_t depth;
};
constexpr uint32_t RUN_FRAMES_MAX = 2 * STATEMENT_NESTING_MAX + 8;
RunFrame run_frames[RUN_FRAMES_MAX];
uint32_t run_frame_count;
bool frames_lost;      // more runs than run_frames holds: no way out is read
Via next_run_via;      // how the next nested run is entered

// --- tokenizing -----------------------------------------------------------------

bool is_name_start(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool is_name_byte(unsigned char c) {
    return is_name_start(c) || (c >= '0' && c <= '9');
}

// A word in place of a token the classifier refused (it has logged why), so
// that the rest of the text is still read: an unknown name becomes a
// variable, a name defined twice its first record, a malformed number 0, a
// character literal an empty text. Anything else is left out.
uint64_t stand_in(const char* token) {
    unsigned char first = (unsigned char)token[0];
    if (is_name_start(first)) {
        int64_t index = find_symbol(token);
        if (index != SYMBOL_NOT_FOUND) return CODE_SYMBOL + (uint64_t)index;
        for (const unsigned char* p = (const unsigned char*)token; *p; p++) {
            if (!is_name_byte(*p)) return CODE_NONE;
        }
        uint64_t code = add_variable(token, TYPE_LONG);
        if (code != CODE_NONE) stand_in_record[symbol_index(code)] = true;
        return code;
    }
    if (first >= '0' && first <= '9') return intern_number_literal(0);
    if (first == '\'') return intern_string_literal("");
    return CODE_NONE;
}

// --- the text's encoding ------------------------------------------------------------

// Bytes of a UTF-8 sequence after its first: how many, 0 for a byte that
// starts none (a continuation byte, 0xC0, 0xC1, 0xF5 and up).
int utf8_continuations(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return 1;
    if (b >= 0xE0 && b <= 0xEF) return 2;
    if (b >= 0xF0 && b <= 0xF4) return 3;
    return 0;
}

// The range of the byte after a sequence's first (narrower for the first
// bytes that would make an overlong form, a surrogate or a value past U+10FFFF).
bool utf8_second(unsigned char first, unsigned char b) {
    switch (first) {
        case 0xE0: return b >= 0xA0 && b <= 0xBF;
        case 0xED: return b >= 0x80 && b <= 0x9F;
        case 0xF0: return b >= 0x90 && b <= 0xBF;
        case 0xF4: return b >= 0x80 && b <= 0x8F;
    }
    return b >= 0x80 && b <= 0xBF;
}

// The text read as Shift-JIS is well formed and holds no half-width katakana:
// UTF-8 read as Shift-JIS nearly always shows one or the other, a Shift-JIS
// script nearly never.
bool plausible_shift_jis(const unsigned char* text, size_t length) {
    for (size_t i = 0; i < length; i++) {
        unsigned char b = text[i];
        if (b < 0x80) continue;
        bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        if (!lead || i + 1 >= length) return false;
        unsigned char trail = text[++i];
        if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return false;
    }
    return true;
}

// The line at which a script saved as UTF-8 shows: that of its byte-order
// mark, or of its first multi-byte sequence when the whole text is valid
// UTF-8 and not also plausible Shift-JIS; 0 for any other text.
int64_t utf8_line(const unsigned char* text, size_t length) {
    if (length >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF) return 1;
    int64_t line = 1, first_sequence = 0;
    for (size_t i = 0; i < length; i++) {
        unsigned char b = text[i];
        if (b == '\n') line++;
        if (b < 0x80) continue;
        int more = utf8_continuations(b);
        if (more == 0 || i + more >= length || !utf8_second(b, text[i + 1])) return 0;
        for (int k = 2; k <= more; k++) {
            if (text[i + k] < 0x80 || text[i + k] > 0xBF) return 0;
        }
        if (first_sequence == 0) first_sequence = line;
        i += more;
    }
    if (first_sequence == 0 || plausible_shift_jis(text, length)) return 0;
    return first_sequence;
}

// --- statements -------------------------------------------------------------------

void check_run(bool nested);

// An expression as the runner evaluates it: false where the runner's
// statement fails there (it does not parse, or its tree is faulty), with the
// cursor left where the runner's is.
bool check_evaluated(uint64_t first) {
    uint64_t root;
    return check_expression(first, &root) && root != NO_NODE;
}

// A list of a header (reader.h), each part checked from where it begins,
// then the fault the header holds; the cursor is left after it. `evaluated`:
// a part whose tree is faulty ends the list as its evaluation would; without
// it the check goes on after such a part.
bool check_header_list(const HeaderList& list, bool evaluated = false) {
    for (uint32_t i = 0; i < list.count; i++) {
        const HeaderPart& part = header_part(list, i);
        go_to(part.at);
        if (evaluated ? !check_evaluated(part.first) : !check_expression(part.first)) return false;
    }
    go_to(list.after);
    return list.end == LIST_FAULT ? fail(list.fault) : true;
}

// The `(` of a header: false, logged, when it is missing.
bool header_opened(const Header& h) {
    if (h.opened) return true;
    go_to(h.open_at);
    return fail(MSG_LPAREN_REQUIRED);
}

// The `(` of a header, from the statement reader's header; when it is
// missing, the header is passed over as if it stood there. *inside is
// where the header's words begin (after the keyword's end `keyword_end`).
bool open_header(const Header& h, uint64_t keyword_end, uint64_t* inside) {
    *inside = keyword_end + (h.opened ? 1 : 0);
    return header_opened(h);
}

// The statement at the cursor stepped over as the runner steps over a
// branch or body of a run at `depth`.
bool step_over_at(uint32_t depth) {
    uint32_t outer = body_depth;
    body_depth = depth;
    bool ok = skip_statement() != 0;
    body_depth = outer;
    return ok;
}

// Steps over the statement at the cursor as the runner does with a branch or
// body it does not run, then comes back to check it as run. The runner may
// take either way, so what stepping over refuses is logged too.
// *stepped is where stepping over left the cursor; true when it met no fault.
bool check_step_over(CodeCursor* stepped) {
    CodeCursor before = cursor_now();
    bool ok = skip_statement() != 0;
    *stepped = cursor_now();
    set_cursor(before);
    return ok;
}


bool check_statement(RunItem kind);

// At the end of the program a look for an else reads nothing and gives back
// the last word read, which the next read takes once more; a word given back
// that is `else` is taken by the look. Where stepping over a branch or body
// ran to the end, the runner reads on from there as below, whatever the
// check's own reading there; that reading is checked on the side.

// A run reading on at the end of the program after a statement that
// ended well: false once it failed (nothing more is read then) or a flag
// was set.
bool read_on_at_end(RunReading reading, bool in_loop) {
    for (;;) {
        RunItem item;
        uint64_t c;
        switch (read_run_step(&reading, &item, &c)) {
            case AT_PROGRAM_END: return reading.braces > 0 ? fail(MSG_TOO_FEW_RBRACES) : true;
            case AT_BRACE_TOO_MANY: return fail(MSG_TOO_MANY_RBRACES);
            case AT_RUN_END: return true;
            case AT_EMPTY_STATEMENT: continue;
            case AT_STATEMENT: break;
        }
        switch (item) {
            case RUN_DECLARATION: return fail(misplaced_fault(item));
            case RUN_BREAK:
            case RUN_CONTINUE:
                // Inside a loop it sets its flag, which leaves this reading.
                if (!in_loop) fail(c == KW_BREAK ? MSG_BREAK_WITHOUT_LOOP : MSG_CONTINUE_WITHOUT_LOOP);
                return false;
            case RUN_EXPRESSION:
                if (!check_expression(c)) return false;
                if (!statement_end_follows()) return fail(MSG_STATEMENT_END);
                break;
            default:
                if (!check_statement(item)) return false;
                break;
        }
        if (run_ends_after_statement(reading)) return true;
    }
}

// The branch or body (`stepped_via`) of a statement of the innermost run
// being checked was stepped over to `stepped`: where that is the end of the
// program, the runner's reading from there, out through the runs around.
void check_reading_at_end(bool stepped_ok, const CodeCursor& stepped, Via stepped_via) {
    if (abandoned || frames_lost || !stepped_ok || stepped.pos < code_count) return;
    CodeCursor here = cursor_now();
    set_cursor(stepped);
    // A then part stepped over: its if looks for an else, whose part, run
    // at the end, reads nothing.
    if (stepped_via == VIA_THEN) else_follows();
    for (uint32_t i = run_frame_count; i > 0; i--) {
        const RunFrame& run = run_frames[i - 1];
        if (!run_ends_after_statement(*run.reading) && !read_on_at_end(*run.reading, loops_around > 0)) break;
        // The run has finished: a loop goes on from its header.
        if (run.via == VIA_TOP || run.via == VIA_BODY) break;
        // A then part that ran: the else part after it is stepped over.
        if (run.via == VIA_THEN && else_follows() && !step_over_at(run.depth - 1)) break;
    }
    set_cursor(here);
}

// After a branch or body the runner goes on where its step-over ends: a run
// that ends before that was cut short by a break or continue (whose way out
// is checked on the side, check_way_out) or by an exit. A step-over that met
// a fault leaves the run's end; one that ran to the end of the program is
// left to check_reading_at_end.
void go_on_where_stepped(bool stepped_ok, const CodeCursor& stepped) {
    if (abandoned || !stepped_ok || stepped.pos >= code_count) return;
    set_cursor(stepped);
}

// A body, as run_block runs a nested one.
void check_body() {
    if (abandoned) return;
    if (body_depth >= STATEMENT_NESTING_MAX) {
        fail(MSG_STATEMENT_NESTING_TOO_DEEP);
        abandoned = true;
        return;
    }
    body_depth++;
    check_run(true);
    body_depth--;
}

// A then part (`then_part`: an else is looked for after it) or an else part.
void check_branch(bool then_part) {
    CodeCursor stepped;
    bool stepped_ok = check_step_over(&stepped);
    next_run_via = then_part ? VIA_THEN : VIA_ELSE;
    check_body();
    check_reading_at_end(stepped_ok, stepped, then_part ? VIA_THEN : VIA_ELSE);
    go_on_where_stepped(stepped_ok, stepped);
}

void check_loop_body() {
    CodeCursor stepped;
    bool stepped_ok = check_step_over(&stepped);
    loops_around++;
    next_run_via = VIA_BODY;
    check_body();
    loops_around--;
    check_reading_at_end(stepped_ok, stepped, VIA_BODY);
    go_on_where_stepped(stepped_ok, stepped);
}

// The size of array `name` (the statement reader's), checked as
// declare_variables takes it. A size fixed by the text is evaluated as the
// runner evaluates it (an evaluation that fails logs what the runner logs); a
// size whose type alone is fixed is checked for its type; any other takes one
// element. False after a fault that ends the declaration.
bool check_array_size(const DeclaredName& name, uint64_t* size) {
    *size = 1;
    set_cursor(name.size_at);
    uint64_t root;
    if (!check_expression(name.size_first, &root)) return false;
    StackValue pair = {};
    if (root != NO_NODE && fixed_by_text(root)) {
        // Parsed again from its first word, and evaluated this time.
        set_cursor(name.size_at);
        if (!push_expression_value(name.size_first) || !pop_value(&pair)) return false;
    } else {
        uint64_t value = 0;
        if (root == NO_NODE || !known_value(root, &value, &pair.type)) pair.type = 0;
        pair.value = value;
    }
    return pair.type == 0 || take_array_size(pair, size);
}

// The declaration as the statement reader read it, each name given its
// storage in turn as declare_variables gives it, then the fault that
// followed them.
bool check_declaration() {
    Declaration d;
    read_declaration(&d);
    for (uint32_t i = 0; i < d.count; i++) {
        const DeclaredName& name = declared_names[i];
        uint64_t size = 1;
        if (name.array && !check_array_size(name, &size)) return false;
        if (!name.takes_storage) break;
        if (!allocate_storage(name.symbol, size)) return false;
    }
    set_cursor(d.end);
    return d.fault == MSG_COUNT || fail(d.fault);
}

// `(` condition `)` of if.
bool check_condition() {
    uint64_t keyword_end = code_pos, inside;
    const Header& h = statement_header(KW_IF);
    bool ok = open_header(h, keyword_end, &inside) && check_header_list(h.lists[0]);
    return ok || pass_header_to_body(inside, 0);
}

bool check_if() {
    if (!check_condition()) return false;
    check_branch(true);
    if (!else_follows()) return true;  // as exec_if
    check_branch(false);
    return true;
}

bool check_while() {
    uint64_t keyword_end = code_pos, inside;
    const Header& h = statement_header(KW_WHILE);
    bool ok = open_header(h, keyword_end, &inside);
    if (ok && h.lists[0].end == LIST_PROGRAM_ENDED) {
        go_to(h.lists[0].after);
        return true;  // the runner takes a program that ends here
    }
    if (ok) ok = check_header_list(h.lists[0]);
    if (!ok && !pass_header_to_body(inside, 0)) return false;
    check_loop_body();
    return true;
}

enum HeaderRead { HEADER_READ, HEADER_FAILED, HEADER_AT_END };

// The lists of a for header in turn, as the executor takes them.
HeaderRead check_for_header(const Header& h) {
    for (const HeaderList& list : h.lists) {
        if (list.end == LIST_PROGRAM_ENDED) {
            go_to(list.after);
            return HEADER_AT_END;
        }
        if (!check_header_list(list)) return HEADER_FAILED;
    }
    return HEADER_READ;
}

bool check_for() {
    uint64_t keyword_end = code_pos, inside;
    const Header& h = statement_header(KW_FOR);
    HeaderRead header = open_header(h, keyword_end, &inside) ? check_for_header(h) : HEADER_FAILED;
    if (header == HEADER_AT_END) return true;
    if (header == HEADER_FAILED && !pass_header_to_body(inside, 2)) return false;
    check_loop_body();
    return true;
}

// After `exit` the runner reads nothing more; the `;` that ends it is taken
// here as stepping over takes it, so that an `else` after it still belongs
// to its if. A `}` that ends it is left to the run around it.
bool check_exit() {
    const Header& h = statement_header(KW_EXIT);
    if (!h.plain_exit && !check_header_list(h.lists[0])) return false;
    HeaderPlace end = h.end;
    if (end.pushed_back && end.code != OP_RBRACE) end.pushed_back = false;
    go_to(end);
    return true;
}

bool check_statement(RunItem kind) {
    switch (kind) {
        case RUN_IF: return check_if();
        case RUN_FOR: return check_for();
        case RUN_WHILE: return check_while();
        case RUN_EXIT: return check_exit();
        default: return fail(misplaced_fault(kind));
    }
}

// --- the way out of a break or continue -------------------------------------
//
// Once a break or continue is pending, the runs around it go on reading
// until the loop takes it: a then part's if looks for its else part and
// steps over it, and each run around reads on as far as its next check: a
// `;`, a brace that closes it, one more statement (an if inside it runs one
// statement of the branch it takes, a loop inside one of its body and then
// takes the flag, unless its condition is false at once). A fault
// met on that way does not end the runs; they finish and the way goes on
// from where the fault left the cursor. That reading is checked here on the
// side, both branches of an if each way, up to a bound of statements; where
// the flag is taken by a loop inside, or a second flag is set, the check
// leaves that way.

// A run on the way out, with the braces its parent run had open at the
// statement it is part of.
struct WayRun {
    const WayRun* parent;
    Via via;
    int64_t parent_braces;
    uint32_t depth;
};

// Statements read on all ways out of one keyword, and on the ways out of
// all keywords of a script, so that a long script of keywords that no `;`
// follows is still checked in bounded time; past either bound the ways are
// left.
constexpr uint32_t WAY_OUT_STATEMENTS = 256;
constexpr uint32_t WAY_OUT_STATEMENTS_IN_SCRIPT = 16384;
uint32_t way_statements, way_statements_in_script;
bool way_continue;  // the flag pending is continue's

void way_out_of(const WayRun* run, bool ok);
void read_way_on(const WayRun* run, int64_t braces);

// A statement of `run` (with `braces` open) has ended: ok, the run reads on
// unless it is a nested one that the statement ends; failed, it finishes.
void way_after_statement(const WayRun* run, int64_t braces, bool ok) {
    if (!ok || (braces == 0 && run->via != VIA_TOP)) return way_out_of(run, true);
    read_way_on(run, braces);
}

// `run` has finished (ok) or failed.
void way_out_of(const WayRun* run, bool ok) {
    if (run->via == VIA_BODY || run->via == VIA_TOP) return;  // its loop takes the flag
    if (run->via == VIA_THEN && ok && else_follows()) ok = step_over_at(run->depth - 1);
    way_after_statement(run->parent, run->parent_braces, ok);
}

// A branch of an if in `run` (with `braces` open) run with the flag pending.
void way_into_branch(const WayRun* run, int64_t braces, Via via) {
    if (run->depth >= STATEMENT_NESTING_MAX) {
        fail(MSG_STATEMENT_NESTING_TOO_DEEP);
        return way_out_of(run, true);
    }
    WayRun branch{run, via, braces, run->depth + 1};
    read_way_on(&branch, 0);
}

// The statement at `body`, stepped over at the depth of `run`.
bool way_step_over(const WayRun* run, const HeaderPlace& body) {
    go_to(body);
    return step_over_at(run->depth);
}

// An if read on the way out, each branch taken in turn.
void way_through_if(const WayRun* run, int64_t braces) {
    const Header& h = statement_header(KW_IF);
    if (!header_opened(h) || !check_header_list(h.lists[0], true)) return way_out_of(run, true);
    HeaderPlace after = place_now();
    way_into_branch(run, braces, VIA_THEN);
    if (!way_step_over(run, after)) return way_out_of(run, true);
    if (else_follows()) return way_into_branch(run, braces, VIA_ELSE);
    way_after_statement(run, braces, true);
}

// A loop read on the way out: its header, then its body run with the flag
// pending (the loop takes it at the end of that round, and the way ends
// there), and, where its condition can be false at once, its body stepped
// over with the flag still pending.
void way_through_loop(const WayRun* run, int64_t braces, uint64_t keyword) {
    const Header& h = statement_header(keyword);
    if (!header_opened(h)) return way_out_of(run, true);
    uint32_t lists = keyword == KW_FOR ? 3 : 1;
    for (uint32_t i = 0; i < lists; i++) {
        const HeaderList& list = h.lists[i];
        if (list.end == LIST_PROGRAM_ENDED) {
            go_to(list.after);
            return way_after_statement(run, braces, true);
        }
        // A for loop's increment is only read before the first round.
        if (!check_header_list(list, i != 2)) return way_out_of(run, true);
    }
    go_to(h.end);
    way_into_branch(run, braces, VIA_BODY);
    if (keyword == KW_FOR && h.lists[1].count == 0) return;  // no condition: the body runs
    way_after_statement(run, braces, way_step_over(run, h.end));
}

// An exit read on the way out: a fault of its value ends the statement and
// the way goes on; otherwise everything stops there.
void way_through_exit(const WayRun* run) {
    const Header& h = statement_header(KW_EXIT);
    if (!h.plain_exit && !check_header_list(h.lists[0], true)) way_out_of(run, true);
}

void read_way_on(const WayRun* run, int64_t braces_open) {
    RunReading reading{braces_open, run->via != VIA_TOP, {}};
    for (;;) {
        if (way_statements++ >= WAY_OUT_STATEMENTS || way_statements_in_script++ >= WAY_OUT_STATEMENTS_IN_SCRIPT)
            return;
        RunItem item;
        uint64_t c;
        switch (read_run_step(&reading, &item, &c)) {
            case AT_PROGRAM_END:
                if (reading.braces > 0) fail(MSG_TOO_FEW_RBRACES);
                return way_out_of(run, reading.braces <= 0);
            case AT_BRACE_TOO_MANY:
                fail(MSG_TOO_MANY_RBRACES);
                return way_out_of(run, true);
            case AT_RUN_END:
            case AT_EMPTY_STATEMENT: return way_out_of(run, true);
            case AT_STATEMENT: break;
        }
        int64_t braces = reading.braces;
        if (way_continue) return way_out_of(run, true);  // the word is passed over
        switch (item) {
            case RUN_BREAK: return way_out_of(run, true);
            case RUN_CONTINUE: return;  // a second flag
            case RUN_EXPRESSION:
                check_evaluated(c);
                return way_out_of(run, true);
            case RUN_IF: return way_through_if(run, braces);
            case RUN_FOR:
            case RUN_WHILE: return way_through_loop(run, braces, c);
            case RUN_EXIT: return way_through_exit(run);
            default:
                fail(misplaced_fault(item));
                return way_out_of(run, true);
        }
    }
}

// The way out of the break or continue read last, from the runs being
// checked out to the innermost loop body; the cursor is left where it was.
void check_way_out(uint64_t keyword) {
    if (frames_lost || abandoned) return;
    uint32_t body = run_frame_count;
    while (body > 0 && run_frames[body - 1].via != VIA_BODY) body--;
    if (body == 0) return;
    WayRun chain[RUN_FRAMES_MAX];
    for (uint32_t i = body - 1; i < run_frame_count; i++) {
        const RunFrame& f = run_frames[i];
        chain[i] = WayRun{i + 1 == body ? nullptr : &chain[i - 1], f.via, i + 1 == body ? 0 : run_frames[i - 1].reading->braces,
                          f.depth};
    }
    CodeCursor at = cursor_now();
    way_statements = 0;
    way_continue = keyword == KW_CONTINUE;
    way_out_of(&chain[run_frame_count - 1], true);
    set_cursor(at);
}

// break and continue. The runner leaves the body at once, so what follows is
// only ever stepped over, which takes a `;` after them; the runs around read
// on until the loop takes it (check_way_out).
void check_loop_keyword(uint64_t code) {
    if (loops_around == 0)
        fail(code == KW_BREAK ? MSG_BREAK_WITHOUT_LOOP : MSG_CONTINUE_WITHOUT_LOOP);
    else
        check_way_out(code);
    pass_statement_end();
}

// The statements of one run, as run_statements reads them: a nested run is
// one statement or one block. The top level goes on past a block that closes
// (where the runner's run ends) and past a stray `}`, to check everything.
void read_checked_run(RunReading& run);

void check_run(bool nested) {
    RunReading run{0, nested, {}};
    if (run_frame_count >= RUN_FRAMES_MAX) {
        frames_lost = true;
        return read_checked_run(run);
    }
    run_frames[run_frame_count++] = RunFrame{nested ? next_run_via : VIA_TOP, &run, body_depth};
    read_checked_run(run);
    run_frame_count--;
}

void read_checked_run(RunReading& run) {
    while (!abandoned) {
        RunItem item;
        uint64_t c;
        RunStep step = read_run_step(&run, &item, &c);
        uint64_t start = word_position(run.step_at);
        if (step == AT_PROGRAM_END) {
            if (run.braces > 0) fail(MSG_TOO_FEW_RBRACES);
            return;
        }
        if (step == AT_BRACE_TOO_MANY) {
            fail(MSG_TOO_MANY_RBRACES);
            // A nested run leaves it to the block around it.
            if (run.nested) {
                pass_brace_to_run_around();
                return;
            }
            continue;
        }
        if (step == AT_RUN_END) {
            if (run.nested) return;
            continue;
        }
        if (step == AT_EMPTY_STATEMENT) continue;
        if (item == RUN_DECLARATION) {
            if (declarations_done) {
                fail(misplaced_fault(item));
                pass_statement_at(start);
            } else if (!check_declaration()) {
                pass_statement_at(start);
            }
            // A nested run ends with it, as stepping over it would: only the
            // top level goes on after a declaration.
            if (run_ends_after_statement(run)) return;
            continue;
        }
        declarations_done = true;
        if (item == RUN_BREAK || item == RUN_CONTINUE) {
            check_loop_keyword(c);
        } else if (item == RUN_EXPRESSION) {
            bool ok = check_expression(c);
            if (ok && !statement_end_follows()) ok = fail(MSG_STATEMENT_END);
            if (!ok) pass_statement_at(start);
        } else if (!check_statement(item)) {
            pass_statement_at(start);
        }
        if (run_ends_after_statement(run)) return;
    }
}

}  // namespace

bool check_script_text(char* text, size_t length) {
    set_script_text(text, length);
    current_line = 1;
    if (!strip_comments()) {
        log_error("%s", message(MSG_BAD_COMMENT));
        return false;
    }
    // The runner reads Shift-JIS: the texts of a script saved as UTF-8 would
    // never match a window title or a control's text. Comments, which the
    // runner never reads, are left out of the question.
    if (int64_t line = utf8_line((const unsigned char*)text, script_length())) {
        current_line = line;
        log_error("%s", message(MSG_SCRIPT_IN_UTF8));
    }
    memset(stand_in_record, 0, sizeof stand_in_record);
    if (!tokenize_script(stand_in)) return false;
    // Every visit parses again, so that each parse leaves its tree to look at.
    bool keep = keep_parsed_expressions;
    keep_parsed_expressions = false;
    loops_around = body_depth = 0;
    run_frame_count = way_statements_in_script = 0;
    abandoned = frames_lost = false;
    reset_expression_checks();
    check_run(false);
    keep_parsed_expressions = keep;
    return !abandoned;
}
