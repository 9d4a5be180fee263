// The stores of the tokenised script and the operations on them.
#include "codestream.h"

#include <cstring>

#include "../base/log.h"
#include "messages.h"

CodeEntry code_stream[CODE_STREAM_SIZE];
uint64_t code_count;
uint64_t code_pos;
uint64_t current_code;
bool pushed_back;
int64_t current_line;

SymbolRecord symbol_table[SYMBOL_TABLE_SIZE];
uint64_t symbol_count;

char name_pool[NAME_POOL_SIZE];
uint64_t pool_used;

// Aligned so that every 4-byte element (heap_used only grows in steps of 4
// and 256) lies on its natural boundary.
alignas(16) uint8_t value_heap[VALUE_HEAP_SIZE];
uint64_t heap_used;

// --- cursor -------------------------------------------------------------------

void push_back() {
    pushed_back = true;
}

// --- symbol table ---------------------------------------------------------------

// An index over the symbol table, so that tokenizing stays linear in the
// script: open addressing over twice as many slots as records, each slot 0
// (free) or a record index + 1. Names, string literals and number literals
// are hashed apart, and a probe still checks the record, so lookups find
// exactly the record a search in record order would.
enum SymbolKind : uint8_t { KIND_NAME, KIND_STRING, KIND_NUMBER };
constexpr size_t SYMBOL_INDEX_SIZE = 2 * SYMBOL_TABLE_SIZE;
static uint16_t symbol_index_slots[SYMBOL_INDEX_SIZE];

static uint32_t symbol_hash(SymbolKind kind, const void* bytes, size_t length) {
    uint32_t h = 2166136261u ^ kind;  // FNV-1a
    const uint8_t* p = (const uint8_t*)bytes;
    for (size_t i = 0; i < length; i++) h = (h ^ p[i]) * 16777619u;
    return h;
}

static bool is_literal(const SymbolRecord& r) {
    return r.name == nullptr;
}

static uint32_t load_u32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

struct SymbolKey {
    SymbolKind kind;
    const char* text;  // name or string literal
    uint32_t number;
};

static bool record_matches(const SymbolRecord& r, const SymbolKey& key) {
    switch (key.kind) {
        case KIND_NAME: return r.name != nullptr && std::strcmp(r.name, key.text) == 0;
        case KIND_STRING:
            return is_literal(r) && r.type == TYPE_STRING && std::strcmp((const char*)r.storage, key.text) == 0;
        case KIND_NUMBER: return is_literal(r) && r.type != TYPE_STRING && load_u32(r.storage) == key.number;
    }
    return false;
}

static uint32_t key_hash(const SymbolKey& key) {
    if (key.kind == KIND_NUMBER) return symbol_hash(key.kind, &key.number, sizeof key.number);
    // A string literal keeps at most a string value's length.
    size_t length = key.kind == KIND_STRING ? strnlen(key.text, STRING_ELEMENT_SIZE - 1) : std::strlen(key.text);
    return symbol_hash(key.kind, key.text, length);
}

// The slot of the record that matches `key`, or the free slot where it
// belongs.
static size_t probe(const SymbolKey& key) {
    size_t slot = key_hash(key) & (SYMBOL_INDEX_SIZE - 1);
    while (symbol_index_slots[slot] != 0 && !record_matches(symbol_table[symbol_index_slots[slot] - 1], key))
        slot = (slot + 1) & (SYMBOL_INDEX_SIZE - 1);
    return slot;
}

static int64_t find_record(const SymbolKey& key, size_t* slot) {
    *slot = probe(key);
    uint16_t entry = symbol_index_slots[*slot];
    return entry == 0 ? SYMBOL_NOT_FOUND : (int64_t)entry - 1;
}

int64_t find_symbol(const char* name) {
    size_t slot;
    return find_record(SymbolKey{KIND_NAME, name, 0}, &slot);
}

static bool symbol_table_full() {
    if (symbol_count < SYMBOL_TABLE_SIZE) return false;
    log_error("%s", message(MSG_SYMBOL_TABLE_FULL));
    return true;
}

static uint64_t enter_record(const char* name, uint64_t type, uint8_t* storage, size_t slot) {
    symbol_table[symbol_count] = SymbolRecord{name, type, storage, 1};
    symbol_index_slots[slot] = (uint16_t)(symbol_count + 1);
    return CODE_SYMBOL + symbol_count++;
}

uint64_t add_variable(const char* name, uint64_t type) {
    if (symbol_table_full()) return CODE_NONE;
    size_t size = std::strlen(name) + 1;
    if (pool_used + size >= NAME_POOL_SIZE) {
        log_error("%s", message(MSG_NAME_POOL_FULL));
        return CODE_NONE;
    }
    char* copy = name_pool + pool_used;
    std::memcpy(copy, name, size);
    pool_used += size;
    // A second variable of a known name is never entered by the tokenizer; it
    // would stay out of the index, where the first one is found first anyway.
    size_t slot;
    if (find_record(SymbolKey{KIND_NAME, copy, 0}, &slot) != SYMBOL_NOT_FOUND) {
        symbol_table[symbol_count] = SymbolRecord{copy, type, nullptr, 1};
        return CODE_SYMBOL + symbol_count++;
    }
    return enter_record(copy, type, nullptr, slot);
}

uint64_t intern_string_literal(const char* text) {
    size_t index_slot;
    int64_t found = find_record(SymbolKey{KIND_STRING, text, 0}, &index_slot);
    if (found != SYMBOL_NOT_FOUND) return CODE_SYMBOL + (uint64_t)found;
    if (symbol_table_full()) return CODE_NONE;
    // A string value holds at most 255 bytes; longer input is cut to its slot.
    size_t length = strnlen(text, STRING_ELEMENT_SIZE - 1);
    // The literal takes a whole 256-byte string slot, so the slot must fit as
    // well as the text.
    if (heap_used + length + 1 >= VALUE_HEAP_SIZE || heap_used + STRING_ELEMENT_SIZE > VALUE_HEAP_SIZE) {
        log_error("%s", message(MSG_VALUE_HEAP_FULL));
        return CODE_NONE;
    }
    uint8_t* slot = value_heap + heap_used;
    std::memcpy(slot, text, length);
    slot[length] = 0;
    heap_used += STRING_ELEMENT_SIZE;
    return enter_record(nullptr, TYPE_STRING, slot, index_slot);
}

uint64_t intern_number_literal(uint32_t value) {
    size_t index_slot;
    int64_t found = find_record(SymbolKey{KIND_NUMBER, nullptr, value}, &index_slot);
    if (found != SYMBOL_NOT_FOUND) return CODE_SYMBOL + (uint64_t)found;
    if (symbol_table_full()) return CODE_NONE;
    if (heap_used + NUMBER_ELEMENT_SIZE >= VALUE_HEAP_SIZE) {
        log_error("%s", message(MSG_VALUE_HEAP_FULL));
        return CODE_NONE;
    }
    uint8_t* slot = value_heap + heap_used;
    std::memcpy(slot, &value, sizeof value);
    heap_used += NUMBER_ELEMENT_SIZE;
    return enter_record(nullptr, TYPE_ULONG, slot, index_slot);
}

static uint64_t element_size(uint64_t type) {
    switch (type) {
        case TYPE_BOOLEAN:
        case TYPE_LONG:
        case TYPE_ULONG: return NUMBER_ELEMENT_SIZE;
        case TYPE_STRING: return STRING_ELEMENT_SIZE;
    }
    return 0;
}

int allocate_storage(uint64_t index, uint64_t count) {
    if (index >= symbol_count) return 0;
    SymbolRecord& r = symbol_table[index];
    uint64_t element = element_size(r.type);
    if (element == 0) return 0;
    // Compared by division so that a huge count cannot wrap the size around.
    uint64_t room = VALUE_HEAP_SIZE - heap_used;
    if (room == 0 || count > (room - 1) / element) {
        log_error("%s", message(MSG_DECLARE_HEAP_FULL));
        return 0;
    }
    r.storage = value_heap + heap_used;
    r.count = count;
    heap_used += count * element;
    return 1;
}

uint64_t code_stream_generation;

void reset_front_end() {
    code_stream_generation++;
    std::memset(code_stream, 0, sizeof code_stream);
    code_count = code_pos = current_code = 0;
    pushed_back = false;
    current_line = 0;
    std::memset(symbol_table, 0, sizeof symbol_table);
    std::memset(symbol_index_slots, 0, sizeof symbol_index_slots);
    symbol_count = 0;
    std::memset(name_pool, 0, sizeof name_pool);
    pool_used = 0;
    std::memset(value_heap, 0, sizeof value_heap);
    heap_used = 0;
}
