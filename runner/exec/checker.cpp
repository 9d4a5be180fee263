// The whole-file check. The statement walk reads the code stream in the
// order and with the reads of the executor's runs (run_statements, the
// declarations, if, for, while, exit), so that a fault is found at the line
// and with the message the runner gives it; expressions go through the
// evaluator's own parser, and the branches and bodies the runner may step
// over instead are also stepped over by the executor's skip_statement, whose
// messages differ. Where the runner evaluates, the parsed tree is looked at
// in the order the evaluation would take: storage of variables, targets of
// `=`, `++` and `--`, indexes, and the calls' arguments against the built-in
// table.
#include "checker.h"

#include <cstring>

#include "../frontend/codestream.h"
#include "../frontend/messages.h"
#include "../frontend/operators.h"
#include "../frontend/tokenizer.h"
#include "../frontend/vocabulary.h"
#include "builtin_args.h"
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

// Records entered for a name the tokenizer refused: the refusal was logged,
// their later uses are not.
bool stand_in_record[SYMBOL_TABLE_SIZE];

// Argument nodes of the calls being checked, as the evaluator lists them.
uint64_t arg_scratch[NODE_ARRAY_SIZE];
uint64_t arg_scratch_top;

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

// --- expressions ------------------------------------------------------------------

bool check_tree(uint64_t n);
bool known_value(uint64_t n, uint64_t* value, uint64_t* type);

bool is_named(uint64_t code) {
    return is_symbol_code(code) && symbol_table[symbol_index(code)].name != nullptr;
}

// A variable read or changed must have been given storage by a declaration.
bool check_declared(uint64_t code) {
    const SymbolRecord& record = symbol_table[symbol_index(code)];
    if (record.name == nullptr || record.storage != nullptr || stand_in_record[symbol_index(code)]) return true;
    log_error(message(MSG_NOT_DECLARED), record.name);
    return false;
}

// An element: its index first, then the indexed leaf.
bool check_element(uint64_t n) {
    const ExprNode& index = expr_nodes[expr_nodes[n].left];
    if (!check_tree(index.right)) return false;
    uint64_t leaf = expr_nodes[index.left].code;
    if (!is_symbol_code(leaf)) return fail(MSG_BAD_OPERATION);
    return check_declared(leaf);
}

// The storage that `=`, `++` or `--` changes; `none` is the fault when the
// target is no element and no named variable.
bool check_target(uint64_t n, MessageId none) {
    uint64_t code = expr_nodes[n].code;
    if (code == NODE_ELEMENT) return check_element(n);
    if (!is_named(code)) return fail(none);
    return check_declared(code);
}

// The type a node's value has whatever the run: a literal's, a variable's or
// an element's, a named constant's; 0 for a computed value.
uint64_t known_type(uint64_t n) {
    uint64_t code = expr_nodes[n].code;
    if (code == NODE_ELEMENT) code = expr_nodes[expr_nodes[expr_nodes[n].left].left].code;
    if (is_symbol_code(code)) return symbol_table[symbol_index(code)].type;
    switch (code) {
        case CONST_WID_DESKTOP: return TYPE_ULONG;
        case CONST_WINDOWS_DIR:
        case CONST_SYSTEM_DIR:
        case CONST_CURRENT_DIR: return TYPE_STRING;
    }
    uint64_t value, type;
    if ((code >> 28) == (CODE_CONSTANT >> 28) && constant_value(code, &value, &type)) return type;
    return 0;
}

bool kind_takes(char kind, uint64_t type) {
    switch (kind | 0x20) {  // either case
        case 'n': return type == TYPE_LONG || type == TYPE_ULONG;
        case 's': return type == TYPE_STRING;
        case 'b': return type == TYPE_BOOLEAN;
    }
    return true;
}

bool has_default(char kind) {
    return kind >= 'a' && kind <= 'z';
}

// What the handler checks before it does anything: the count against its
// limits (as pop_args words it), then the type at every position. `args`
// lists the argument nodes from the last one written.
bool check_arguments(uint64_t builtin, const uint64_t* args, uint64_t count) {
    const BuiltinArgs& row = builtin_args[builtin];
    uint64_t max = row.max == ARGS_UNBOUNDED ? count : row.max;
    if (count > max) {
        log_error(message(MSG_TOO_MANY_ARGS), (unsigned long)count, (unsigned long)max);
        return false;
    }
    if (count < row.min) {
        log_error(message(MSG_TOO_FEW_ARGS), (unsigned long)count, (unsigned long)row.min);
        return false;
    }
    uint64_t positions = row.max == ARGS_UNBOUNDED ? count : strlen(row.kinds);
    for (uint64_t i = 0; i < positions; i++) {
        char kind = builtin_arg_kind(row, i);
        uint64_t arg = i < count ? expr_nodes[args[count - 1 - i]].right : NO_NODE;
        if (arg == NO_NODE) {
            // Left empty or left out: the handler's default, when it has one.
            if (!has_default(kind)) return fail(MSG_ARG_TYPE);
            continue;
        }
        uint64_t type = known_type(arg);
        if (type != 0 && !kind_takes(kind, type)) return fail(MSG_ARG_TYPE);
        uint64_t value;
        if (row.ends_checks_at != 0 && i > 0 && known_value(arg, &value, &type) && value >= row.ends_checks_at) break;
    }
    return true;
}

bool check_call(uint64_t n) {
    if (!declarations_done) return fail(MSG_CALL_IN_DECLARATION);
    uint64_t base = arg_scratch_top;
    for (uint64_t a = expr_nodes[n].left; a != NO_NODE; a = expr_nodes[a].left) arg_scratch[arg_scratch_top++] = a;
    uint64_t count = arg_scratch_top - base;
    bool ok = true;
    // Evaluated in the order written, the first one deepest in the chain.
    for (uint64_t i = arg_scratch_top; ok && i > base; i--) {
        uint64_t arg = expr_nodes[arg_scratch[i - 1]].right;
        if (arg != NO_NODE) ok = check_tree(arg);
    }
    if (ok) ok = check_arguments(expr_nodes[n].code - CODE_BUILTIN, arg_scratch + base, count);
    arg_scratch_top = base;
    return ok;
}

// Node n as evaluate_node would go through it, up to its first fault.
bool check_tree(uint64_t n) {
    const ExprNode& node = expr_nodes[n];
    uint64_t code = node.code;
    if (is_symbol_code(code)) return check_declared(code);
    if ((code >> 28) == (CODE_CONSTANT >> 28)) return true;
    if (is_builtin_code(code)) return check_call(n);
    if (code == NODE_ELEMENT) return check_element(n);
    if (!is_operator_code(code)) return fail(MSG_BAD_OPERATION);
    switch (operator_row(code).kind) {
        case KIND_UNARY: return check_tree(node.left);
        case KIND_STEP: return check_target(node.left, MSG_BAD_OPERATION);
        case KIND_ASSIGN: return check_tree(node.right) && check_target(node.left, MSG_NOT_ASSIGNABLE);
        case KIND_BINARY: return check_tree(node.left) && check_tree(node.right);
        case KIND_MARK: break;
    }
    return fail(MSG_BAD_OPERATION);
}

// Parses the expression that starts with `first` and checks its tree. False
// when it does not parse; a fault of the tree is logged, and the statement
// goes on from where the parse ended. *root is the tree's root (NO_NODE when
// the tree is faulty).
bool check_expression(uint64_t first, uint64_t* root = nullptr) {
    if (!read_expression(first)) return false;
    // The parser makes each node after its operands: the root is the last one.
    uint64_t top = node_count - 1;
    bool sound = check_tree(top);
    if (root) *root = sound ? top : NO_NODE;
    return true;
}

// The value of a node that holds it whatever the run: a number literal or a
// named constant, or either behind a sign.
bool known_value(uint64_t n, uint64_t* value, uint64_t* type) {
    const ExprNode& node = expr_nodes[n];
    if (is_symbol_code(node.code)) {
        const SymbolRecord& record = symbol_table[symbol_index(node.code)];
        if (record.name != nullptr) return false;  // a variable: its value is the run's
        *type = record.type;
        if (record.type != TYPE_STRING) {
            uint32_t v;
            memcpy(&v, record.storage, 4);
            *value = v;
        }
        return true;
    }
    if (node.code == CONST_WINDOWS_DIR || node.code == CONST_SYSTEM_DIR || node.code == CONST_CURRENT_DIR) {
        *type = TYPE_STRING;
        return true;
    }
    if ((node.code >> 28) == (CODE_CONSTANT >> 28)) return constant_value(node.code, value, type);
    if (node.code == OP_NEGATE || node.code == OP_PLUS) {
        if (!known_value(node.left, value, type) || (*type != TYPE_LONG && *type != TYPE_ULONG)) return false;
        if (node.code == OP_NEGATE) {
            *value = (uint32_t)(0u - (uint32_t)*value);
            *type = TYPE_LONG;
        }
        return true;
    }
    return false;
}

// --- statements -------------------------------------------------------------------

void check_run(bool nested);

// A list of a header (reader.h), each part checked from where it begins,
// then the fault the header holds; the cursor is left after it.
bool check_header_list(const HeaderList& list) {
    for (uint32_t i = 0; i < list.count; i++) {
        const HeaderPart& part = header_part(list, i);
        go_to(part.at);
        if (!check_expression(part.first)) return false;
    }
    go_to(list.after);
    return list.end == LIST_FAULT ? fail(list.fault) : true;
}

// The `(` of a header, from the statement reader's header; when it is
// missing, the header is passed over as if it stood there. *inside is
// where the header's words begin (after the keyword's end `keyword_end`).
bool open_header(const Header& h, uint64_t keyword_end, uint64_t* inside) {
    *inside = keyword_end + (h.opened ? 1 : 0);
    if (h.opened) return true;
    go_to(h.open_at);
    return fail(MSG_LPAREN_REQUIRED);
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


// Where stepping over a branch or body ran to the end of the program, the
// runner goes on from there: a look for an else there (`else_looked_for`)
// gives back the last word read, and the run around reads a word given back
// once more as a statement of its own. Unless the check reads the same
// there itself, that reading is checked on the side; a `;` or `}` is left
// out (what a `}` does depends on the braces of the run around).
void check_reading_at_end(bool stepped_ok, const CodeCursor& stepped, bool else_looked_for) {
    if (abandoned || !stepped_ok || stepped.pos < code_count) return;
    CodeCursor runner_at = stepped;
    runner_at.pushed_back = stepped.pushed_back || else_looked_for;
    CodeCursor here = cursor_now();
    bool check_reads_it = here.pos >= code_count && (here.pushed_back || else_looked_for) && here.code == stepped.code;
    if (!runner_at.pushed_back || check_reads_it) return;
    if (runner_at.code == OP_SEMICOLON || runner_at.code == OP_RBRACE) return;
    set_cursor(runner_at);
    check_run(true);
    set_cursor(here);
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
    check_body();
    check_reading_at_end(stepped_ok, stepped, then_part);
}

void check_loop_body() {
    CodeCursor stepped;
    bool stepped_ok = check_step_over(&stepped);
    loops_around++;
    check_body();
    loops_around--;
    check_reading_at_end(stepped_ok, stepped, false);
}

// Whether the value of node n is fixed by the text. In the declarations at
// the head of the script nothing has run but the declarations before, so a
// variable that has its storage still holds its first value; a value taken
// from the machine (a folder, the desktop window) is not fixed, nor a record
// that stands in for a refused name.
bool fixed_by_text(uint64_t n) {
    if (n == NO_NODE) return true;
    const ExprNode& node = expr_nodes[n];
    uint64_t code = node.code;
    if (is_symbol_code(code)) {
        const SymbolRecord& record = symbol_table[symbol_index(code)];
        return record.name == nullptr || (record.storage != nullptr && !stand_in_record[symbol_index(code)]);
    }
    switch (code) {
        case CONST_WID_DESKTOP:
        case CONST_WINDOWS_DIR:
        case CONST_SYSTEM_DIR:
        case CONST_CURRENT_DIR: return false;
    }
    if (is_builtin_code(code)) return false;
    return fixed_by_text(node.left) && fixed_by_text(node.right);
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

bool check_statement(uint64_t keyword) {
    switch (keyword) {
        case KW_IF: return check_if();
        case KW_FOR: return check_for();
        case KW_WHILE: return check_while();
        case KW_EXIT: return check_exit();
        case KW_ELSE: return fail(MSG_ELSE_WITHOUT_IF);
    }
    return fail(MSG_SYNTAX);
}

// break and continue. The runner leaves the body at once, so what follows is
// only ever stepped over, which takes a `;` after them.
void check_loop_keyword(uint64_t code) {
    if (loops_around == 0) fail(code == KW_BREAK ? MSG_BREAK_WITHOUT_LOOP : MSG_CONTINUE_WITHOUT_LOOP);
    pass_statement_end();
}

// The statements of one run, as run_statements reads them: a nested run is
// one statement or one block. The top level goes on past a block that closes
// (where the runner's run ends) and past a stray `}`, to check everything.
void check_run(bool nested) {
    int64_t braces = 0;
    while (!abandoned) {
        uint64_t start = next_word_position();
        uint64_t c;
        RunItem item = read_run_item(&c);
        if (item == RUN_END) {
            if (braces > 0) fail(MSG_TOO_FEW_RBRACES);
            return;
        }
        if (item == RUN_OPEN) {
            braces++;
            continue;
        }
        if (item == RUN_CLOSE) {
            if (--braces < 0) {
                fail(MSG_TOO_MANY_RBRACES);
                braces = 0;
                // A nested run leaves it to the block around it.
                if (nested) {
                    push_back();
                    return;
                }
            } else if (braces == 0) {
                end_run_at_brace();
                if (nested) return;
            }
            continue;
        }
        if (item == RUN_EMPTY) {
            if (braces == 0 && nested) return;
            continue;
        }
        if (item == RUN_DECLARATION) {
            if (declarations_done) {
                fail(MSG_DECLARATION_NOT_AT_HEAD);
                pass_statement_at(start);
            } else if (!check_declaration()) {
                pass_statement_at(start);
            }
            continue;
        }
        declarations_done = true;
        if (item == RUN_BREAK || item == RUN_CONTINUE) {
            check_loop_keyword(c);
        } else if (item == RUN_STATEMENT) {
            if (!check_statement(c)) pass_statement_at(start);
        } else {
            bool ok = check_expression(c);
            if (ok && !statement_end_follows()) ok = fail(MSG_STATEMENT_END);
            if (!ok) pass_statement_at(start);
        }
        if (braces == 0 && nested) return;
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
    abandoned = false;
    arg_scratch_top = 0;
    check_run(false);
    keep_parsed_expressions = keep;
    return !abandoned;
}
