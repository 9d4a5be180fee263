// The cursor over the code stream and the stores of variables and literals,
// with their limits at the exact boundaries.
#include "frontend_fixture.h"

namespace {

// The number in the message tells which store refused: #1 the name pool, #2 the symbol table, #3
// the value heap when a literal is entered. Storage for a declared variable has a message of its
// own.
const char HEAP_FULL_1[] = "ヒープ領域が一杯です。(#1)";
const char HEAP_FULL_2[] = "ヒープ領域が一杯です。(#2)";
const char HEAP_FULL_3[] = "ヒープ領域が一杯です。(#3)";
const char DECLARE_FULL[] = "ヒープ領域が一杯のため型宣言できません。";

// The cursor tests write the stream by hand, which lets them place end entries and line numbers
// freely. The store tests call the functions that add names, literals and storage, and check the
// counters after each success and refusal.
class CodeStream : public FrontEnd {
  protected:
    // A stream of words on lines 10, 11, ...; a 0 word is an end-of-text entry.
    void fill(std::vector<uint64_t> words) {
        for (size_t i = 0; i < words.size(); i++) code_stream[i] = CodeEntry{words[i], (int64_t)(10 + i)};
        code_count = words.size();
    }
    struct Read {
        CodeRead status;
        uint64_t code;
    };
    Read read() {
        Read r{};
        r.status = next_code(&r.code);
        return r;
    }
};

TEST_F(CodeStream, ReadsEveryWordAndMarksTheLastAndTheEnd) {
    fill({OP_LBRACE, OP_SEMICOLON, OP_RBRACE});
    // The declarators are evaluated from left to right, so a to d hold the words in stream order.
    Read a = read(), b = read(), c = read(), d = read();
    EXPECT_EQ(a.status, CODE_READ_MORE);
    EXPECT_EQ(a.code, OP_LBRACE);
    EXPECT_EQ(b.status, CODE_READ_MORE);
    EXPECT_EQ(b.code, OP_SEMICOLON);
    EXPECT_EQ(c.status, CODE_READ_LAST) << "the last word is marked as the last";
    EXPECT_EQ(c.code, OP_RBRACE);
    // Still the line of the third word, although a fourth read followed: reading past the end
    // leaves the line alone.
    EXPECT_EQ(current_line, 12);
    EXPECT_EQ(d.status, CODE_READ_LAST) << "nothing left";
    EXPECT_EQ(d.code, CODE_NONE);
    EXPECT_EQ(code_pos, 3u);
}

TEST_F(CodeStream, EndOfTextEntryStopsTheCursorAndSetsItsLine) {
    fill({OP_LPAREN, CODE_NONE, OP_RPAREN});
    read();
    Read r = read();
    EXPECT_EQ(r.status, CODE_READ_END_MARK);
    EXPECT_EQ(r.code, CODE_NONE);
    EXPECT_EQ(code_pos, 1u) << "the cursor does not pass the end entry";
    // Only the line moves on to the end entry. The current word and the position stay at the last
    // real word, so messages name the line where the text ended.
    EXPECT_EQ(current_code, OP_LPAREN);
    EXPECT_EQ(current_line, 11);
    EXPECT_EQ(read().status, CODE_READ_END_MARK) << "and keeps stopping there";
}

TEST_F(CodeStream, PushBackReturnsTheSameWordOnceWithoutMoving) {
    fill({OP_LBRACE, OP_RBRACE, OP_COMMA});
    read();
    read();
    push_back();
    push_back();  // only the last word can be given back, once
    // A line that no entry has, so a re-read that set the line would show.
    current_line = 99;
    Read again = read();
    EXPECT_EQ(again.status, CODE_READ_MORE);
    EXPECT_EQ(again.code, OP_RBRACE);
    EXPECT_EQ(code_pos, 2u);
    EXPECT_EQ(current_line, 99) << "a pushed-back word does not set the line";
    Read next = read();
    EXPECT_EQ(next.code, OP_COMMA);
    EXPECT_EQ(next.status, CODE_READ_LAST);
}

TEST_F(CodeStream, PushBackOfTheLastWordReturnsStatusZero) {
    fill({OP_SEMICOLON});
    EXPECT_EQ(read().status, CODE_READ_LAST);
    push_back();
    Read r = read();
    // A word given back is returned with CODE_READ_MORE even when it was the last one, so after a
    // push-back the status does not tell that the stream is at its end. Only the next read does,
    // with CODE_NONE.
    EXPECT_EQ(r.status, CODE_READ_MORE);
    EXPECT_EQ(r.code, OP_SEMICOLON);
    EXPECT_EQ(read().code, CODE_NONE);
}

// --- symbol table ---------------------------------------------------------------

TEST_F(CodeStream, VariablesAreFoundByExactNameAndHaveNoStorageUntilDeclared) {
    uint64_t a = add_variable("count", TYPE_LONG);
    uint64_t b = add_variable("Count", TYPE_STRING);
    // Adding returns CODE_SYMBOL plus the record's index, the form used in the code stream, while
    // find_symbol returns the bare index.
    EXPECT_EQ(a, CODE_SYMBOL + 0);
    EXPECT_EQ(b, CODE_SYMBOL + 1);
    EXPECT_EQ(find_symbol("count"), 0);
    EXPECT_EQ(find_symbol("Count"), 1);
    EXPECT_EQ(find_symbol("COUNT"), SYMBOL_NOT_FOUND);
    EXPECT_EQ(find_symbol("coun"), SYMBOL_NOT_FOUND);
    const SymbolRecord& r = symbol_table[0];
    EXPECT_STREQ(r.name, "count");
    EXPECT_EQ(r.type, TYPE_LONG);
    EXPECT_EQ(r.storage, nullptr);
    EXPECT_EQ(r.count, 1u);
    // Each name takes its five letters and a NUL, so two names make 12 bytes.
    EXPECT_EQ(pool_used, 12u);
}

TEST_F(CodeStream, LiteralsAreSharedWithinTheirKindOnly) {
    uint64_t abc = intern_string_literal("abc");
    uint64_t five = intern_number_literal(5);
    uint64_t five_text = intern_string_literal("5");
    EXPECT_EQ(intern_string_literal("abc"), abc);
    EXPECT_EQ(intern_number_literal(5), five);
    EXPECT_NE(five_text, abc);
    EXPECT_NE(five_text, five);
    EXPECT_EQ(symbol_count, 3u);
    // A text takes a slot of 256 bytes whatever its length, a number 4 bytes. The two repeated
    // literals added nothing.
    EXPECT_EQ(heap_used, 256u + 4u + 256u);
    // A variable named like a literal's text is no literal.
    add_variable("abc", TYPE_STRING);
    EXPECT_EQ(intern_string_literal("abc"), abc);

    const SymbolRecord& n = symbol_table[symbol_index(five)];
    EXPECT_EQ(n.name, nullptr);
    EXPECT_EQ(n.type, TYPE_ULONG);
    uint32_t stored;
    // The heap is an array of bytes, so the number is copied out rather than read through a cast
    // pointer.
    std::memcpy(&stored, n.storage, 4);
    EXPECT_EQ(stored, 5u);
    EXPECT_STREQ((const char*)symbol_table[symbol_index(abc)].storage, "abc");
}

TEST_F(CodeStream, SymbolTableHoldsExactly4096Records) {
    // The numbers 0 to 4095 are all different, so each one takes a record of its own and the table
    // is full after the loop.
    for (uint32_t i = 0; i < SYMBOL_TABLE_SIZE; i++) ASSERT_NE(intern_number_literal(i), CODE_NONE) << i;
    current_line = 7;
    uint64_t heap = heap_used, pool = pool_used;
    // 5000 is not among the stored numbers and needs a new record. The refusal must come before
    // any heap or pool bytes are taken, which the saved counters check.
    EXPECT_EQ(intern_number_literal(5000), CODE_NONE);
    EXPECT_EQ(intern_string_literal("x"), CODE_NONE);
    EXPECT_EQ(add_variable("x", TYPE_LONG), CODE_NONE);
    EXPECT_EQ(intern_number_literal(4095), CODE_SYMBOL + 4095) << "a shared literal needs no record";
    EXPECT_EQ(symbol_count, 4096u);
    EXPECT_EQ(heap_used, heap);
    EXPECT_EQ(pool_used, pool);
    // One line for each of the three refusals. The shared 4095 logs nothing.
    std::vector<std::string> want(3, log_line(7, HEAP_FULL_2));
    EXPECT_EQ(log(), want);
}

// A full table of mixed records, each found again as the record it is: names,
// texts and numbers with equal bytes stay apart, and none is entered twice.
TEST_F(CodeStream, EveryRecordOfAFullTableIsFoundAgain) {
    std::vector<uint64_t> codes;
    // Each round adds four records, so a quarter of the table size fills it exactly. Round 7 adds
    // the variable v7, the texts "7" and "v7", and the number 7.
    for (uint32_t i = 0; i < SYMBOL_TABLE_SIZE / 4; i++) {
        std::string text = std::to_string(i);
        std::string name = "v" + text;
        codes.push_back(add_variable(name.c_str(), TYPE_LONG));
        codes.push_back(intern_string_literal(text.c_str()));
        codes.push_back(intern_string_literal(name.c_str()));
        codes.push_back(intern_number_literal(i));
    }
    ASSERT_EQ(symbol_count, SYMBOL_TABLE_SIZE);
    for (uint32_t i = 0; i < SYMBOL_TABLE_SIZE / 4; i++) {
        std::string text = std::to_string(i);
        std::string name = "v" + text;
        // The codes were stored four to a round in the order of adding, so 4 * i is the variable
        // and the next three are its literals.
        ASSERT_EQ(CODE_SYMBOL + find_symbol(name.c_str()), codes[4 * i]) << name;
        ASSERT_EQ(intern_string_literal(text.c_str()), codes[4 * i + 1]) << text;
        ASSERT_EQ(intern_string_literal(name.c_str()), codes[4 * i + 2]) << name;
        ASSERT_EQ(intern_number_literal(i), codes[4 * i + 3]) << i;
        ASSERT_EQ(find_symbol(text.c_str()), SYMBOL_NOT_FOUND) << "a literal's text is no name";
    }
    EXPECT_EQ(symbol_count, SYMBOL_TABLE_SIZE);
    EXPECT_TRUE(log().empty());
}

TEST_F(CodeStream, NamePoolBoundary) {
    // With its NUL such a name takes 256 bytes of the pool.
    const std::string long_name(255, 'n');
    for (int i = 0; i < 63; i++) {  // 63 x 256 = 16,128 bytes
        std::string name = long_name;
        // The first two letters count in base 26 and keep the 63 names apart: i = 27 gives "BB", i
        // = 62 gives "KC".
        name[0] = (char)('A' + i % 26);
        name[1] = (char)('A' + i / 26);
        ASSERT_NE(add_variable(name.c_str(), TYPE_LONG), CODE_NONE) << i;
    }
    current_line = 3;
    // The bytes in use must stay below 16,384, so a name that would fill the pool to its last byte
    // is refused too.
    EXPECT_EQ(add_variable(long_name.c_str(), TYPE_LONG), CODE_NONE) << "16,128 + 256 reaches 16,384";
    EXPECT_EQ(symbol_count, 63u);
    EXPECT_EQ(pool_used, 16128u);
    EXPECT_EQ(log(), std::vector<std::string>{log_line(3, HEAP_FULL_1)});
    EXPECT_NE(add_variable(std::string(254, 'm').c_str(), TYPE_LONG), CODE_NONE) << "16,383 bytes fit";
    EXPECT_EQ(pool_used, 16383u);
    // Even the shortest name needs two bytes with its NUL, and only one is left.
    EXPECT_EQ(add_variable("z", TYPE_LONG), CODE_NONE);
}

// Fills the value heap up to `used` bytes with the storage of one variable.
static void fill_heap(uint64_t used) {
    // A ulong takes 4 bytes, so only multiples of 4 can be reached exactly. A failed ASSERT here
    // returns from this helper only, and the calling test goes on.
    ASSERT_EQ(used % 4, 0u);
    uint64_t v = add_variable("filler", TYPE_ULONG);
    ASSERT_EQ(allocate_storage(symbol_index(v), used / 4), 1);
    ASSERT_EQ(heap_used, used);
}

TEST_F(CodeStream, NumberLiteralNeedsFourBytesBelowTheHeapEnd) {
    fill_heap(VALUE_HEAP_SIZE - 8);
    // The use rises from size - 8 to size - 4. The next number would end exactly at the heap end
    // and is refused, so a number literal never takes the last four bytes.
    EXPECT_NE(intern_number_literal(1), CODE_NONE);
    EXPECT_EQ(heap_used, VALUE_HEAP_SIZE - 4);
    EXPECT_EQ(intern_number_literal(2), CODE_NONE);
    // The filler variable and the literal 1; the refused literal left no record.
    EXPECT_EQ(symbol_count, 2u);
    EXPECT_EQ(log(), std::vector<std::string>{log_line(1, HEAP_FULL_3)});
}

TEST_F(CodeStream, StringLiteralTakesAWholeSlotInsideTheHeap) {
    fill_heap(VALUE_HEAP_SIZE - 512);
    EXPECT_NE(intern_string_literal("a"), CODE_NONE);
    // Unlike a number, a text may end exactly at the heap end.
    EXPECT_NE(intern_string_literal("b"), CODE_NONE) << "the last 256-byte slot";
    EXPECT_EQ(heap_used, VALUE_HEAP_SIZE);
    EXPECT_EQ(intern_string_literal("c"), CODE_NONE);
    EXPECT_EQ(intern_number_literal(1), CODE_NONE);
    std::vector<std::string> want(2, log_line(1, HEAP_FULL_3));
    EXPECT_EQ(log(), want);
}

TEST_F(CodeStream, StringLiteralIsRefusedWhenItsSlotWouldPassTheHeapEnd) {
    // Room for the text and its NUL, but not for the 256 bytes the slot takes.
    fill_heap(VALUE_HEAP_SIZE - 8);
    EXPECT_EQ(intern_string_literal("ab"), CODE_NONE);
    EXPECT_EQ(heap_used, VALUE_HEAP_SIZE - 8);
    EXPECT_EQ(log(), std::vector<std::string>{log_line(1, HEAP_FULL_3)});
}

// --- allocate_storage -----------------------------------------------------------

TEST_F(CodeStream, StorageIsHandedOutUpwardsByElementSize) {
    uint64_t s = symbol_index(add_variable("s", TYPE_STRING));
    uint64_t b = symbol_index(add_variable("b", TYPE_BOOLEAN));
    uint64_t l = symbol_index(add_variable("l", TYPE_LONG));
    // Three strings take 3 x 256 = 768 bytes, the boolean 4 more up to 772, and ten longs 40 more
    // up to 812.
    ASSERT_EQ(allocate_storage(s, 3), 1);
    ASSERT_EQ(allocate_storage(b, 1), 1);
    ASSERT_EQ(allocate_storage(l, 10), 1);
    EXPECT_EQ(symbol_table[s].storage, value_heap);
    EXPECT_EQ(symbol_table[s].count, 3u);
    EXPECT_EQ(symbol_table[b].storage, value_heap + 768);
    EXPECT_EQ(symbol_table[l].storage, value_heap + 772);
    EXPECT_EQ(symbol_table[l].count, 10u);
    EXPECT_EQ(heap_used, 812u);
    // Byte 39 is the last of the 40 bytes that belong to l.
    EXPECT_EQ(symbol_table[l].storage[39], 0) << "fresh storage is zero";
}

TEST_F(CodeStream, StringArrayOf4095FitsBesideTheSizeLiteralAnd4096DoesNot) {
    // Tokenizing enters the variable and the number 4095 but gives s no storage. The 4 bytes of
    // that number are what makes 4096 strings too many.
    ASSERT_TRUE(tokenize("string s[4095];"));
    uint64_t s = (uint64_t)find_symbol("s");
    ASSERT_EQ(heap_used, 4u) << "only the size literal";
    current_line = 1;
    uint64_t big = symbol_index(add_variable("t", TYPE_STRING));
    EXPECT_EQ(allocate_storage(big, 4096), 0) << "4 + 1,048,576 bytes";
    EXPECT_EQ(symbol_table[big].storage, nullptr);
    EXPECT_EQ(log(), std::vector<std::string>{log_line(1, DECLARE_FULL)});
    // The refused request took nothing, so 4 + 4095 x 256 = 1,048,324 bytes still fit.
    EXPECT_EQ(allocate_storage(s, 4095), 1);
    EXPECT_EQ(heap_used, 4u + 4095u * 256u);
    EXPECT_EQ(symbol_table[s].count, 4095u);
}

TEST_F(CodeStream, HugeCountsFailWithoutWrappingTheSize) {
    uint64_t s = symbol_index(add_variable("s", TYPE_STRING));
    uint64_t u = symbol_index(add_variable("u", TYPE_ULONG));
    // Sizes that would wrap in 64 bits: 2^56 strings of 256 bytes, or 2^62 ulongs of 4, make 2^64
    // bytes, which wraps to 0 and would seem to fit. The limit must therefore be checked without
    // trusting the product.
    const uint64_t counts[] = {1ull << 56, 1ull << 62, ~0ull, ~0ull / 256 + 1};
    for (uint64_t count : counts) {
        EXPECT_EQ(allocate_storage(s, count), 0) << count;
        EXPECT_EQ(allocate_storage(u, count), 0) << count;
    }
    EXPECT_EQ(heap_used, 0u);
    EXPECT_EQ(log().size(), 8u);
}

TEST_F(CodeStream, StorageForOtherTypesOrRecordsFailsSilently) {
    uint64_t n = symbol_index(add_variable("n", TYPE_NONE));
    EXPECT_EQ(allocate_storage(n, 1), 0);
    // The count of records is also the first index not in use.
    EXPECT_EQ(allocate_storage(symbol_count, 1), 0) << "no such record";
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(heap_used, 0u);
}

TEST_F(CodeStream, ResetEmptiesEveryStore) {
    ASSERT_TRUE(tokenize("string s; s = \"x\";"));
    reset_front_end();
    EXPECT_EQ(code_count, 0u);
    EXPECT_EQ(symbol_count, 0u);
    EXPECT_EQ(pool_used, 0u);
    EXPECT_EQ(heap_used, 0u);
    // s was never given storage, so the text "x" lay at the start of the heap. A zero there shows
    // that the reset clears the bytes as well as the counter, which fresh storage relies on to
    // start as zero.
    EXPECT_EQ(value_heap[0], 0);
    EXPECT_EQ(find_symbol("s"), SYMBOL_NOT_FOUND);
}

}  // namespace
