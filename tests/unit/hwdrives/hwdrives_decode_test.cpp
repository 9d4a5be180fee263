// The storage answers behind the drive exports: inquiry chains as adapters
// give them (and as a faulty one might), device-property texts, serial
// numbers and the model of an inquiry entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drive_decode.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Writes the low byte first whatever the host's byte order, and needs no alignment: 2040 becomes
// F8 07 00 00. The caller keeps at + 3 inside the buffer.
void put_u32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// An inquiry answer: bus records, and entries placed where the test says.
struct InquiryAnswer {
    // Zero-filled, so a bus whose record is not set has first offset 0, which the walk takes as no
    // devices.
    Bytes bytes = Bytes(INQUIRY_ANSWER_SIZE, 0);
    explicit InquiryAnswer(uint8_t buses) { bytes[0] = buses; }
    // Records are 8 bytes each after a 4-byte header, with the offset of the first entry in the
    // second half: for bus 2 it is at byte 4 + 16 + 4 = 24.
    void bus(unsigned i, uint32_t first) { put_u32(bytes, 4 + 8 * i + 4, first); }
    // The entry header takes 12 bytes and the inquiry data follows, with the vendor at data byte 8
    // and the product at 16. The length of 36 reaches to the end of the revision field. A next of
    // 0 ends the chain. Nothing is checked here, so the whole entry must fit in the answer.
    void entry(uint32_t at, uint8_t target, uint8_t lun, uint32_t next, const char* product = "") {
        bytes[at + 1] = target;
        bytes[at + 2] = lun;
        put_u32(bytes, at + 4, 36);
        put_u32(bytes, at + 8, next);
        std::memcpy(&bytes[at + 12 + 8], "VENDOR  ", 8);
        std::memcpy(&bytes[at + 12 + 16], product, std::strlen(product));
    }
    // Targets and LUNs of the chain from bus i, as the walk steps them.
    std::vector<int> walk(unsigned i) const {
        std::vector<int> seen;
        uint32_t first = inquiry_first_entry(bytes.data(), bytes.size(), i);
        InquiryEntry e;
        // The start offset never changes; inquiry_entry is asked for the entry that lies the given
        // number of steps from it. The walk ends when an entry is refused or has no successor.
        for (unsigned steps = 0; first && inquiry_entry(bytes.data(), bytes.size(), first, steps, &e); ++steps) {
            // Target and unit in one number, clear as long as units stay below 10: target 5, unit
            // 0 gives 50.
            seen.push_back(e.target * 10 + e.lun);
            if (!e.has_next) break;
        }
        return seen;
    }
};

// Bus 0 runs 100, 200, 300 and gives 0, 1 and 10. Bus 1 has offset 0, and bus 3 lies past the
// count of three; both give an empty walk.
TEST(Inquiry, ChainsPerBus) {
    InquiryAnswer a(3);
    a.bus(0, 100);
    a.entry(100, 0, 0, 200);
    a.entry(200, 0, 1, 300);  // a further logical unit of target 0
    a.entry(300, 1, 0, 0);
    a.bus(1, 0);  // a bus without devices
    a.bus(2, 400);
    a.entry(400, 5, 0, 0, "DVD");
    EXPECT_EQ(a.walk(0), (std::vector<int>{0, 1, 10}));
    EXPECT_TRUE(a.walk(1).empty());
    EXPECT_EQ(a.walk(2), (std::vector<int>{50}));
    EXPECT_TRUE(a.walk(3).empty()) << "past the bus count";
    InquiryEntry e;
    ASSERT_TRUE(inquiry_entry(a.bytes.data(), a.bytes.size(), 400, 0, &e));
    EXPECT_EQ(std::memcmp(e.data + 16, "DVD", 3), 0);
}

// Offsets come from the device: a chain that loops, points back or outside
// the answer ends there; nothing outside the 2048 bytes is read.
TEST(Inquiry, FaultyChainsEnd) {
    struct Case {
        uint32_t first, next;
        std::vector<int> seen;
        const char* what;
    } const cases[] = {
        {100, 100, {0}, "points to itself"},
        {100, 40, {0}, "points back"},
        {100, 2040, {0}, "next entry would run past the end"},
        {100, 0xFFFFFFF0u, {0}, "next far outside"},
        {2040, 0, {}, "first entry runs past the end"},
        {2, 0, {}, "first entry inside the bus records' header"},
    };
    for (const Case& c : cases) {
        InquiryAnswer a(1);
        a.bus(0, c.first);
        // The helper writes without bounds checks, so an entry whose header does not fit is not
        // placed: 2040 + 12 = 2052 is more than 2048.
        if (c.first + 12 <= INQUIRY_ANSWER_SIZE) a.entry(c.first, 0, 0, c.next);
        EXPECT_EQ(a.walk(0), c.seen) << c.what;
    }
    InquiryAnswer many(255);  // more buses than the answer holds records for
    // 255 records need 4 + 255 * 8 = 2044 bytes, so the full answer keeps the count it claims.
    EXPECT_EQ(inquiry_bus_count(many.bytes.data(), many.bytes.size()), 255u);
    // Twenty bytes have room for (20 - 4) / 8 = 2 records, and the count is limited to that; the
    // record of bus 2 would start at byte 20, just past the end.
    EXPECT_EQ(inquiry_bus_count(many.bytes.data(), 20), 2u);
    EXPECT_EQ(inquiry_first_entry(many.bytes.data(), 20, 2), 0u);
}

// An entry whose data length runs past the answer gives the bytes there are.
TEST(Inquiry, DataCutAtTheAnswer) {
    // The data starts at 2030 + 12 = 2042, which leaves six bytes although the entry claims 1000.
    // data[5] is byte 2047, the last of the answer.
    InquiryAnswer a(1);
    a.bus(0, 2030);
    put_u32(a.bytes, 2030 + 4, 1000);
    a.bytes[2030 + 12 + 5] = 0x7E;
    InquiryEntry e;
    ASSERT_TRUE(inquiry_entry(a.bytes.data(), a.bytes.size(), 2030, 0, &e));
    EXPECT_EQ(e.data[5], 0x7E);
    EXPECT_EQ(e.data[6], 0) << "nothing beyond the answer";
}

// Copies fixed widths without terminators, so the texts must be padded by the caller to 8, 16 and
// 4 characters.
Bytes inquiry_data(const char* vendor8, const char* product16, const char* revision4) {
    Bytes d(96, 0);
    std::memcpy(&d[8], vendor8, 8);
    std::memcpy(&d[16], product16, 16);
    std::memcpy(&d[32], revision4, 4);
    return d;
}

// Vendor and product are trimmed and joined by one space, except when the vendor fills all 8
// characters or is blank. A control byte becomes '*'. Only "ATA" ended by a NUL can be dropped,
// and only when the caller asks.
TEST(Inquiry, ModelAndRevision) {
    struct Case {
        const char *vendor, *product;
        bool drop_ata;
        const char* model;
    } const cases[] = {
        {"ATA\0\0\0\0\0", "WDC WD5000AAKS-0", true, "WDC WD5000AAKS-0"},
        {"ATA\0\0\0\0\0", "WDC WD5000AAKS-0", false, "ATA WDC WD5000AAKS-0"},
        {"ATA     ", "WDC WD5000AAKS-0", true, "ATA WDC WD5000AAKS-0"},     // padded: not "ATA"
        {"HL-DT-ST", "DVDRAM GH22NS50 ", true, "HL-DT-STDVDRAM GH22NS50"},  // 8 characters: no space
        {"SONY    ", "\x01VD-RW         ", true, "SONY *VD-RW"},
        {"        ", "Virtual disk    ", true, "Virtual disk"},
    };
    for (const Case& c : cases) {
        Bytes d = inquiry_data(c.vendor, c.product, "1.02");
        char model[41];
        inquiry_model(d.data(), c.drop_ata, model);
        EXPECT_STREQ(model, c.model) << c.vendor << c.product;
    }
    // The literal is split because a hexadecimal escape takes every hexadecimal digit after it;
    // unsplit, the 01 would become part of the \x90.
    Bytes d = inquiry_data("ATA     ", "X               ",
                           "A\x90"
                           "01");
    char revision[9];
    inquiry_revision(d.data(), revision);
    EXPECT_STREQ(revision, "A*01");
    std::memcpy(&d[36], "Copyright\x1f\x80 2008 ABCDEF", 20);
    char text[21];
    inquiry_vendor_text(d.data(), d.size(), text);
    EXPECT_STREQ(text, "Copyright   2008 ABC");
}

// Each field holds the offset of its text within the answer. An offset of 0 means no text, and one
// at or past the end is refused. A text ends at its NUL or at the end of the answer, so the serial
// number is bytes 56 to 63.
TEST(Property, TextsAndTheirBounds) {
    Bytes answer(64, 0);
    put_u32(answer, PROPERTY_VENDOR, 0);  // absent
    put_u32(answer, PROPERTY_PRODUCT, 40);
    put_u32(answer, PROPERTY_REVISION, 64);  // at the end: outside
    put_u32(answer, PROPERTY_SERIAL, 56);    // runs to the end without a NUL
    std::memcpy(&answer[40], "ST3500418AS", 12);
    std::memcpy(&answer[56], "5VMABCDE", 8);
    char text[41];
    EXPECT_FALSE(property_text(answer.data(), answer.size(), PROPERTY_VENDOR, text, sizeof text));
    ASSERT_TRUE(property_text(answer.data(), answer.size(), PROPERTY_PRODUCT, text, sizeof text));
    EXPECT_STREQ(text, "ST3500418AS");
    EXPECT_FALSE(property_text(answer.data(), answer.size(), PROPERTY_REVISION, text, sizeof text));
    ASSERT_TRUE(property_text(answer.data(), answer.size(), PROPERTY_SERIAL, text, sizeof text));
    EXPECT_STREQ(text, "5VMABCDE");
    // A size of 4 leaves room for three characters and the NUL.
    ASSERT_TRUE(property_text(answer.data(), answer.size(), PROPERTY_PRODUCT, text, 4));
    EXPECT_STREQ(text, "ST3") << "cut to the field";
    EXPECT_FALSE(property_text(answer.data(), 20, PROPERTY_SERIAL, text, sizeof text))
        << "offset field past a short answer";
}

// Only a space at index 8 is removed, even if it is the last character; a text of just 8
// characters has its NUL there and stays as it is.
TEST(Property, NinthSpaceAndRelations) {
    char text[41] = "ST350041 8AS";
    drop_ninth_space(text);
    EXPECT_STREQ(text, "ST3500418AS");
    char short_text[] = "ABCDEFGH ";
    drop_ninth_space(short_text);
    EXPECT_STREQ(short_text, "ABCDEFGH");
    char eight[] = "ABCDEFGH";
    drop_ninth_space(eight);
    EXPECT_STREQ(eight, "ABCDEFGH");
    // Related means that one text contains the other, tried in both directions. An empty text is
    // contained in every text, so it has to be ruled out separately.
    EXPECT_TRUE(texts_related("WDC WD5000AAKS-00TMA0", "WD5000AAKS"));
    EXPECT_TRUE(texts_related("WD5000", "WDC WD5000AAKS"));
    EXPECT_FALSE(texts_related("WDC WD5000AAKS", "ST3500418AS"));
    EXPECT_FALSE(texts_related("", "WDC")) << "an empty text matches nothing";
}

// One character that is not a hexadecimal digit, even a space, makes the text plain. Otherwise two
// digits make a byte and neighbouring bytes are exchanged: 31 53 is "1S" and becomes "S1". Spaces
// are trimmed after decoding, so 20202020 58594c4b gives "YXKL".
TEST(Serial, PlainOrHexadecimal) {
    struct Case {
        const char* text;
        const char* serial;
        const char* what;
    } const cases[] = {
        {"  WD-WCAPW1234567", "WD-WCAPW1234567", "a letter from G to Z: as it is, trimmed"},
        {"3 51 234", "3 51 234", "a space: as it is"},
        {"5VMABCDE0123456789ABCDEF", "5VMABCDE0123456789AB", "first 20 characters only"},
        // "S13PJ1CQ" as IDENTIFY words: the hexadecimal bytes of each pair exchanged.
        {"31535033314a5143202020202020202020202020", "S13PJ1CQ", "hexadecimal digits"},
        {"31535033314A5143202020202020202020202020", "S13PJ1CQ", "upper-case digits"},
        {"2020202058594c4b", "YXKL", "shorter: missing digits count as 0"},
        {"", "", "empty"},
    };
    for (const Case& c : cases) {
        char out[21];
        decode_serial_text(c.text, out);
        EXPECT_STREQ(out, c.serial) << c.what;
    }
}

TEST(Identify, SwappedFields) {
    Bytes id(512, ' ');
    const char model[] = "SAMSUNG HD501LJ";  // stored with the bytes of each word exchanged
    // i ^ 1 exchanges even and odd positions. The model has 15 characters, so the last goes to
    // offset 15 and the space left at 14 is trimmed after swapping.
    for (size_t i = 0; i < sizeof model - 1; ++i) id[54 + (i ^ 1)] = static_cast<uint8_t>(model[i]);
    char out[41];
    identify_swapped(id.data(), 54, 40, out);
    EXPECT_STREQ(out, "SAMSUNG HD501LJ");
    char odd[] =
        "BADC"
        "E";
    swap_pairs(odd, 5);
    EXPECT_STREQ(odd, "ABCD") << "the last character of an odd text is dropped";
}

// The numbers of one type are not a single range: 14 gives 1 while 10 and 15 give 2. Numbers
// without a type, such as 0, 11 and 23, give -1.
TEST(Floppy, MediaTypes) {
    struct Case {
        uint32_t media;
        int type;
    } const cases[] = {{1, 2},  {6, 2},  {10, 2}, {15, 2}, {16, 2},  {19, 2},  {2, 1},   {5, 1},   {14, 1},
                       {17, 1}, {18, 1}, {22, 3}, {0, -1}, {11, -1}, {12, -1}, {20, -1}, {21, -1}, {23, -1}};
    for (const Case& c : cases) EXPECT_EQ(floppy_type_of_media(c.media), c.type) << c.media;
}
}  // namespace
