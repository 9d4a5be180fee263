// The tokenised form of a script and the stores it lives in.
//
// The tokenizer fills the code stream, the symbol table, the name pool and the
// literals' part of the value heap once; the executor then walks the code
// stream with one shared cursor and gives declared variables their storage.
// Every store is a fixed process-wide array; nothing here allocates.
#pragma once

#include <cstddef>
#include <cstdint>

// --- code words ---------------------------------------------------------------

// 0: no code word (the end-of-text entry, and what a read returns when nothing
// is left).
constexpr uint64_t CODE_NONE = 0;

// Operators and punctuation. Marks with two codes are chosen by the tokenizer
// from the code word before them.
constexpr uint64_t OP_LBRACE = 0x1000;     // {
constexpr uint64_t OP_RBRACE = 0x1001;     // }
constexpr uint64_t OP_LPAREN = 0x1002;     // (
constexpr uint64_t OP_RPAREN = 0x1003;     // )
constexpr uint64_t OP_LBRACKET = 0x1004;   // [
constexpr uint64_t OP_RBRACKET = 0x1005;   // ]
constexpr uint64_t OP_NOT = 0x1006;        // !
constexpr uint64_t OP_BITNOT = 0x1007;     // ~
constexpr uint64_t OP_PLUS = 0x1008;       // unary +
constexpr uint64_t OP_NEGATE = 0x1009;     // unary -
constexpr uint64_t OP_PREINC = 0x100A;     // prefix ++
constexpr uint64_t OP_PREDEC = 0x100B;     // prefix --
constexpr uint64_t OP_POSTINC = 0x100C;    // postfix ++
constexpr uint64_t OP_POSTDEC = 0x100D;    // postfix --
constexpr uint64_t OP_MUL = 0x100E;        // *
constexpr uint64_t OP_DIV = 0x100F;        // /
constexpr uint64_t OP_MOD = 0x1010;        // %
constexpr uint64_t OP_ADD = 0x1011;        // binary +
constexpr uint64_t OP_SUB = 0x1012;        // binary -
constexpr uint64_t OP_SHL = 0x1013;        // <<
constexpr uint64_t OP_SHR = 0x1014;        // >>
constexpr uint64_t OP_LT = 0x1015;         // <
constexpr uint64_t OP_LE = 0x1016;         // <=
constexpr uint64_t OP_GT = 0x1017;         // >
constexpr uint64_t OP_GE = 0x1018;         // >=
constexpr uint64_t OP_EQ = 0x1019;         // ==
constexpr uint64_t OP_NE = 0x101A;         // !=
constexpr uint64_t OP_BITAND = 0x101B;     // &
constexpr uint64_t OP_BITXOR = 0x101C;     // ^
constexpr uint64_t OP_BITOR = 0x101D;      // |
constexpr uint64_t OP_AND = 0x101E;        // &&
constexpr uint64_t OP_OR = 0x101F;         // ||
constexpr uint64_t OP_ASSIGN = 0x1022;     // =
constexpr uint64_t OP_COMMA = 0x1023;      // ,
constexpr uint64_t OP_SEMICOLON = 0x1024;  // ;
constexpr uint64_t OP_FIRST = OP_LBRACE;
constexpr uint64_t OP_LAST = OP_SEMICOLON;

// Classes of code words. The executor tells them apart by these bits.
constexpr uint64_t CODE_SYMBOL = 0x08000000;    // + record index
constexpr uint64_t CODE_TYPE = 0x10000000;      // type keyword (= ValueType)
constexpr uint64_t CODE_CONSTANT = 0x20000000;  // + k: named constant
constexpr uint64_t CODE_VK_FLAG = 0x00001000;   // in a constant: k - 0x1000 is a virtual-key code
constexpr uint64_t CODE_KEYWORD = 0x40000000;   // + k: statement keyword
constexpr uint64_t CODE_BUILTIN = 0x80000000;   // + n: built-in function n

// Value types; the first four are also the type keywords' code words.
constexpr uint64_t TYPE_BOOLEAN = 0x10000000;
constexpr uint64_t TYPE_LONG = 0x10000001;
constexpr uint64_t TYPE_ULONG = 0x10000002;
constexpr uint64_t TYPE_STRING = 0x10000003;
constexpr uint64_t TYPE_NONE = 0x10000004;  // an argument the script left empty

// Statement keywords.
constexpr uint64_t KW_IF = CODE_KEYWORD + 0;
constexpr uint64_t KW_ELSE = CODE_KEYWORD + 1;
constexpr uint64_t KW_FOR = CODE_KEYWORD + 2;
constexpr uint64_t KW_WHILE = CODE_KEYWORD + 3;
constexpr uint64_t KW_BREAK = CODE_KEYWORD + 6;
constexpr uint64_t KW_CONTINUE = CODE_KEYWORD + 7;
constexpr uint64_t KW_EXIT = CODE_KEYWORD + 8;

constexpr uint64_t BUILTIN_COUNT = 25;

inline bool is_symbol_code(uint64_t code) {
    return code >= CODE_SYMBOL && code < CODE_SYMBOL + 4096;
}
inline uint64_t symbol_index(uint64_t code) {
    return code - CODE_SYMBOL;
}
inline bool is_builtin_code(uint64_t code) {
    return code >= CODE_BUILTIN && code < CODE_BUILTIN + BUILTIN_COUNT;
}

// --- limits -------------------------------------------------------------------

constexpr size_t CODE_STREAM_SIZE = 32768;   // entries
constexpr size_t CODE_WORDS_MAX = 32766;     // code words a script may hold
constexpr size_t SYMBOL_TABLE_SIZE = 4096;   // records
constexpr size_t NAME_POOL_SIZE = 16384;     // bytes, one NUL per name
constexpr size_t VALUE_HEAP_SIZE = 1048576;  // bytes
constexpr size_t TOKEN_MAX = 255;            // bytes of a token (buffer 256)
constexpr size_t NUMBER_ELEMENT_SIZE = 4;
constexpr size_t STRING_ELEMENT_SIZE = 256;  // text of up to 255 bytes + NUL

// --- stores -------------------------------------------------------------------

struct CodeEntry {
    uint64_t code;
    int64_t line;  // source line the entry's token was read on
};

struct SymbolRecord {
    const char* name;  // in the name pool; null for a literal
    uint64_t type;     // ValueType
    uint8_t* storage;  // element 0 in the value heap; null until declared
    uint64_t count;    // elements; 1 for literals and scalars
};

extern CodeEntry code_stream[CODE_STREAM_SIZE];
extern uint64_t code_count;  // entries 0 .. code_count-1 form the program

// The cursor shared by the executor and the evaluator.
extern uint64_t code_pos;      // next entry to read
extern uint64_t current_code;  // code word read (or, while tokenizing, produced) last
extern bool pushed_back;       // next read returns current_code again
extern int64_t current_line;   // the line log_error writes

extern SymbolRecord symbol_table[SYMBOL_TABLE_SIZE];
extern uint64_t symbol_count;

extern char name_pool[NAME_POOL_SIZE];
extern uint64_t pool_used;

extern uint8_t value_heap[VALUE_HEAP_SIZE];
extern uint64_t heap_used;

// --- operations ---------------------------------------------------------------

// What next_code met.
enum CodeRead {
    CODE_READ_MORE,      // a word was read and more follow (or a pushed-back word came back)
    CODE_READ_LAST,      // the word read was the last one, or nothing was left (*code is 0)
    CODE_READ_END_MARK,  // the end-of-text entry (*code is 0; the cursor does not move)
};

// Reads the next code word into *code. Inline: the executor reads every
// word of every statement with it.
inline CodeRead next_code(uint64_t* code) {
    if (pushed_back) {
        pushed_back = false;
        *code = current_code;
        return CODE_READ_MORE;
    }
    if (code_pos >= code_count) {
        *code = CODE_NONE;
        return CODE_READ_LAST;
    }
    const CodeEntry& entry = code_stream[code_pos];
    current_line = entry.line;
    if (entry.code == CODE_NONE) {
        *code = CODE_NONE;
        return CODE_READ_END_MARK;
    }
    current_code = entry.code;
    code_pos++;
    *code = entry.code;
    return code_pos == code_count ? CODE_READ_LAST : CODE_READ_MORE;
}

// Makes the next next_code return current_code once more.
void push_back();

// The whole cursor, to read a stretch twice or to put the cursor where a
// reading that was kept ended.
struct CodeCursor {
    uint64_t pos;
    uint64_t code;
    int64_t line;
    bool pushed_back;
};

inline CodeCursor cursor_now() {
    return CodeCursor{code_pos, current_code, current_line, pushed_back};
}

inline void set_cursor(const CodeCursor& at) {
    code_pos = at.pos;
    current_code = at.code;
    current_line = at.line;
    pushed_back = at.pushed_back;
}

// The next code word, or CODE_NONE when nothing is left.
inline uint64_t read_word() {
    uint64_t code;
    next_code(&code);
    return code;
}

constexpr int64_t SYMBOL_NOT_FOUND = -1;

// Index of the first variable named `name`, or SYMBOL_NOT_FOUND.
int64_t find_symbol(const char* name);

// Each returns the new (or shared) record's code word, 0 after a logged failure.
uint64_t add_variable(const char* name, uint64_t type);
uint64_t intern_string_literal(const char* text);
uint64_t intern_number_literal(uint32_t value);

// Gives record `index` storage for `count` elements of its type. 1 on
// success; 0 on failure (logged when the heap is full).
int allocate_storage(uint64_t index, uint64_t count);

// Changes whenever the code stream is emptied or filled anew, so that what
// was derived from an earlier stream is not taken for this one.
extern uint64_t code_stream_generation;

// Empties every store and the cursor, as at process start (the value heap is
// zero-filled again). A process runs one script; tests and fuzzers run many.
void reset_front_end();
