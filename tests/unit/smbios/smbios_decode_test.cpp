// The SMBIOS walk and decoders on real tables (expected values from
// `dmidecode --from-dump` of the same bytes) and on small broken tables.
// Tables live in vectors of exactly their length, so that the sanitizers
// catch any read past the end.
#include "smbios_decode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector and no error here. The callers notice it by
// size: real_table expects more bytes than it skips, and the entry point tests assert a minimum or
// an exact length before they index.
Bytes read_vector(const char* name) {
    std::string path = std::string(VX_SMBIOS_VECTORS) + "/" + name;
    Bytes data;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        // An int, so that a 0xFF byte (255) stays distinct from EOF. With a char the read could
        // stop at the first 0xFF in the table, and the handles and end markers here contain such
        // bytes.
        int c;
        while ((c = std::fgetc(f)) != EOF) data.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return data;
}

// Takes ints so that values such as 0xFF or 200 can stand in the braces without a narrowing error;
// each one is cut to its low eight bits.
Bytes bytes(std::initializer_list<int> list) {
    Bytes b;
    for (int v : list) b.push_back(static_cast<uint8_t>(v));
    return b;
}

// Appends as many characters as the string object holds, NULs included. String-sets with inner
// NULs must therefore be built with an explicit length, as in std::string("OEM\0\0", 5); built
// from the bare literal, the string would end at the first NUL and lose its terminators.
Bytes operator+(Bytes a, const std::string& s) {
    a.insert(a.end(), s.begin(), s.end());
    return a;
}

// Joins structures into one table. The left side is taken by value, so shared pieces such as
// end_of_table can be reused in several cases unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every offset the walk reports, from the start.
std::vector<uint16_t> walk(const Bytes& table, uint8_t revision) {
    // The step function keeps its state in position, which starts at 0 and is handed back on each
    // call. The offset starts at 0xBEEF so that the check for 0 after the loop proves a write even
    // when the table is empty and no step succeeds.
    std::vector<uint16_t> offsets;
    uint16_t position = 0, offset = 0xBEEF;
    // Lengths and offsets are 16 bits wide, so a test table must stay below 65536 bytes or this
    // cast would cut its length.
    uint16_t length = static_cast<uint16_t>(table.size());
    while (step_structure(table.data(), length, &position, revision, &offset)) {
        offsets.push_back(offset);
        EXPECT_LE(position, length);
    }
    // Offset 0 is also where the first structure lies, so the return value and not the offset
    // tells a caller that the walk is over. Position must end at the table's length even when a
    // broken structure stopped the walk early.
    EXPECT_EQ(offset, 0) << "the end of the walk writes offset 0";
    EXPECT_EQ(position, length);
    return offsets;
}

// The n-th structure (from 0) of `type`, decoded through the walk.
template <class Record>
Record decode(const Bytes& table, uint8_t revision, uint16_t type, int n = 0) {
    // The 0xAB filling makes a field that the decoder forgot show up as 0xAB or 0xABAB. Where a
    // test expects 0 or an empty string, it thereby proves that the decoder cleared the field.
    Record r;
    std::memset(&r, 0xAB, sizeof r);
    uint16_t position = 0;
    // The first round passes true to start at the head of the table, later rounds go on from
    // position. Each hit overwrites the record, so after n + 1 rounds it holds structure n: with n
    // = 1 the second one of the type. The check is EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    for (int i = 0; i <= n; ++i) {
        EXPECT_EQ(find_dmi_type(table.data(), static_cast<uint16_t>(table.size()), revision, type, &r, sizeof r, i == 0,
                                &position),
                  1)
            << "structure " << i << " of type " << type;
    }
    return r;
}

// ---- real tables ---------------------------------------------------------------

struct RealTable {
    const char* file;
    size_t skip;  // bytes before the table: dump entry point or 'RSMB' header
    uint8_t revision;
    // The handle is four hex digits, type and length are decimal. The length is the structure's
    // own length byte, so it covers the formatted area without the strings: 000E:0:24 is handle
    // 0x000E, type 0, 24 bytes.
    const char* structures;  // handle:type:length of every structure, as dmidecode lists them
};

// The record tests below pick tables by index: 0 for the laptop, 1 for the workstation, 2 for the
// firmware answer. New tables belong at the end, or those tests would decode the wrong one.
const RealTable REAL_TABLES[] = {
    {"dmidecode.bin", 0x20, 0x27,
     "0000:134:16 0001:4:42 0002:7:19 0003:7:19 0004:7:19 0005:7:19 0006:129:8 0007:16:23 "
     "0008:17:34 0009:17:34 000A:20:35 000B:20:35 000C:19:31 000D:134:13 000E:0:24 000F:1:27 "
     "0010:2:15 0011:3:22 0012:8:9 0013:8:9 0014:126:9 0015:126:9 0016:8:9 0017:126:9 0018:126:9 "
     "0019:8:9 001A:126:9 001B:8:9 001C:8:9 001D:8:9 001E:8:9 001F:126:9 0020:126:9 0021:126:9 "
     "0022:126:9 0023:126:9 0024:126:9 0025:126:9 0026:126:9 0027:126:9 0028:9:17 0029:9:17 "
     "002A:126:17 002B:10:6 002C:12:5 002D:13:22 002E:22:26 002F:126:26 0030:18:23 0031:21:7 "
     "0032:21:7 0033:131:22 0034:136:6 0035:130:20 0036:131:64 0037:135:74 0038:133:5 "
     "0039:15:81 003A:140:67 003B:140:47 003C:140:63 003D:140:17 003E:140:19 003F:24:5 "
     "0040:132:7 0041:135:18 0042:140:15 0043:140:43 FEFF:127:4"},
    {"dmi_v3.bin", 0, 0x30,
     "0000:0:24 0001:1:27 0002:2:15 0003:3:22 0004:11:5 0005:12:5 0006:15:35 0007:25:9 "
     "0008:32:20 0009:16:23 000A:17:40 000B:17:40 000C:17:40 000D:17:40 000E:19:31 000F:7:19 "
     "0010:7:19 0011:7:19 0012:4:48 0013:8:9 0014:8:9 0015:8:9 0016:8:9 0017:8:9 0018:8:9 "
     "0019:8:9 001A:8:9 001B:8:9 001C:8:9 001D:8:9 001E:8:9 001F:8:9 0020:8:9 0021:8:9 "
     "0022:8:9 0023:8:9 0024:8:9 0025:8:9 0026:8:9 0027:8:9 0028:8:9 0029:8:9 002A:8:9 "
     "002B:8:9 002C:8:9 002D:8:9 002E:8:9 002F:8:9 0030:8:9 0031:8:9 0032:9:17 0033:9:17 "
     "0034:9:17 0035:9:17 0036:9:17 0037:10:6 0038:10:6 0039:10:6 003A:41:11 003B:41:11 "
     "003C:41:11 003D:41:11 003E:41:11 003F:20:35 0040:20:35 1B00:27:15 1B01:27:15 1C00:28:22 "
     "1C01:28:22 B100:177:12 B200:178:80 D000:208:16 D200:210:12 D800:216:9 DA00:218:251 "
     "DA01:218:251 DA02:218:251 DA03:218:251 DA04:218:251 DA05:218:233 DA06:218:65 "
     "DC00:220:22 DC01:220:22 DD00:221:19 DD01:221:19 DE00:222:16 F023:130:20 F024:131:64 "
     "F025:237:26 F026:237:26 F027:237:68 F028:237:54 F029:237:103 F036:136:6 F037:14:20 "
     "F038:13:22 F039:14:8 F03A:235:81 F03B:127:4"},
    {"rsmb-jeffgerlap-3.2.0.bin", 8, 0x32,
     "0000:18:23 0001:16:23 0002:19:31 0003:7:27 0004:7:27 0005:7:27 0006:4:48 0007:18:23 "
     "0008:17:40 0009:20:35 000A:18:23 000B:17:40 000C:20:35 000D:0:26 000E:1:27 000F:3:22 "
     "0010:2:15 0011:24:5 0012:128:5 FEFF:127:4"},
    {"dmi_v3_short.bin", 0, 0x30,
     "0000:0:24 0001:1:27 0002:2:15 0003:3:22 0004:8:9 0005:8:9 0006:8:9 0007:8:9 0008:8:9 "
     "0009:8:9 000A:8:9 000B:8:9 000C:8:9 000D:8:9 000E:8:9 000F:8:9 0010:8:9 0011:8:9 "
     "0012:8:9 0013:8:9 0014:8:9 0015:8:9 0016:8:9 0017:8:9 0018:8:9 0019:8:9 001A:8:9 "
     "001B:8:9 001C:9:17 001D:9:17 001E:9:17 001F:9:17 0020:9:17 0021:11:5 0022:12:5 "
     "0023:32:20 0024:34:11 0025:26:22 0026:36:16 0027:35:11 0028:28:22 0029:36:16 002A:35:11 "
     "002B:27:15 002C:36:16 002D:35:11 002E:27:15 002F:36:16 0030:35:11 0031:29:22 0032:36:16 "
     "0033:35:11 0034:34:16 0035:26:22 0036:36:16 0037:35:11 0038:26:22 0039:36:16 003A:35:11 "
     "003B:28:22 003C:36:16 003D:35:11 003E:27:15 003F:36:16 0040:35:11 0041:28:22 0042:36:16 "
     "0043:35:11 0044:27:15 0045:36:16 0046:35:11 0047:29:22 0048:36:16 0049:35:11 004A:29:22 "
     "004B:36:16 004C:35:11 004D:41:11 004E:41:11 004F:16:23 0050:17:40 0051:17:40 0052:17:40 "
     "0053:17:40 0054:16:23 0055:17:40 0056:17:40 0057:17:40 0058:17:40 0059:19:31 005A:20:35 "
     "005B:15:73 005C:7:19 005D:7:19 005E:7:19 005F:4:42 0060:7:19 0061:7:19 0062:7:19 "
     "0063:4:42 0064:13:22 0065:127:4"},
};

// The size is tested a second time after the EXPECT because a failed EXPECT goes on, and begin() +
// skip would then lie beyond the end of a short or missing file. The caller gets an empty table in
// that case.
Bytes real_table(const RealTable& t) {
    Bytes file = read_vector(t.file);
    EXPECT_GT(file.size(), t.skip) << t.file;
    if (file.size() <= t.skip) return Bytes();
    return Bytes(file.begin() + static_cast<long>(t.skip), file.end());
}

TEST(SmbiosWalk, VisitsEveryStructureOfRealTablesAsDmidecodeDoes) {
    for (const RealTable& t : REAL_TABLES) {
        SCOPED_TRACE(t.file);
        Bytes table = real_table(t);
        std::ostringstream seen;
        for (uint16_t offset : walk(table, t.revision)) {
            // Rebuilds the expected text item by item. Nothing has been written before the first
            // item, so tellp() is 0 and no blank precedes it. The handle is stored low byte first:
            // bytes 0E 00 at offsets 2 and 3 print as 000E.
            char item[32];
            std::snprintf(item, sizeof item, "%s%04X:%u:%u", seen.tellp() ? " " : "",
                          table[offset + 2] | (table[offset + 3] << 8), table[offset], table[offset + 1]);
            seen << item;
        }
        EXPECT_EQ(seen.str(), t.structures);
    }
}

// A real table cut short: the walk reports the structures whose formatted
// area is whole and stops at the one the cut runs through.
TEST(SmbiosWalk, StopsAtTheStructureThatACutTableBreaks) {
    Bytes whole = real_table(REAL_TABLES[0]);
    std::vector<uint16_t> all = walk(whole, 0x27);
    ASSERT_GT(all.size(), 10u);
    // Index 9 is the tenth structure, so nine whole ones lie before it. A cut after 2 of its 4
    // header bytes, or one byte before its formatted area ends, leaves 9 reported. A cut 3 bytes
    // before the eleventh structure harms just the tenth's strings, so the tenth still counts and
    // 10 are reported. The ASSERT above makes all[10] valid.
    uint16_t tenth = all[9];
    struct Cut {
        const char* what;
        size_t length;
        size_t reported;
    } cuts[] = {
        {"inside the header", tenth + 2u, 9},
        {"inside the formatted area", tenth + whole[tenth + 1] - 1u, 9},
        {"inside the string-set", all[10] - 3u, 10},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.what);
        Bytes cut(whole.begin(), whole.begin() + static_cast<long>(c.length));
        std::vector<uint16_t> part = walk(cut, 0x27);
        // The counts must agree before the comparison below, since std::equal takes its length
        // from part and would read beyond all if part were longer.
        ASSERT_EQ(part.size(), c.reported);
        EXPECT_TRUE(std::equal(part.begin(), part.end(), all.begin()));
    }
}

// ---- small and broken tables ---------------------------------------------------------

struct WalkCase {
    const char* what;
    Bytes table;
    uint8_t revision;
    // The offsets include the type 127 structure when the walk reaches it, as it is reported like
    // the others.
    std::vector<uint16_t> offsets;
};

TEST(SmbiosWalk, BrokenAndRevisionDependentTables) {
    // Six bytes: a four-byte header with handle 0xFEFF and the two NULs of an empty string-set.
    // Placed after the structure under test, it shows by its offset how many bytes the walk
    // skipped.
    const Bytes end_of_table = bytes({127, 4, 0xFF, 0xFE, 0, 0});
    // Fifteen bytes with a slot count of 0 in the last one. At revision 2.0 the next structure
    // follows at once, at 15; at 2.1 the two NULs of the empty string-set come between, which
    // gives 17. Type 11 below differs at 2.0 by its count: 5 without strings, 5 + 5 = 10 with
    // "OEM" and its two NULs.
    const Bytes type5_2_0 = bytes({5, 15, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const WalkCase cases[] = {
        {"empty table", Bytes(), 0x27, {}},
        {"length byte below 4 ends the walk",
         bytes({1, 4, 0, 0, 0, 0}) + bytes({2, 3, 0, 0, 0, 0}) + end_of_table,
         0x27,
         {0}},
        {"length byte 0", bytes({7, 0, 0, 0, 0, 0}), 0x27, {}},
        {"formatted area past the end", bytes({1, 4, 0, 0, 0, 0}) + bytes({4, 40, 0, 0, 1}), 0x27, {0}},
        {"header cut short", bytes({1, 4, 0, 0, 0, 0}) + bytes({4, 26, 0}), 0x27, {0}},
        {"string-set without its double NUL at the end",
         bytes({1, 4, 0, 0, 0, 0}) + bytes({2, 5, 1, 0, 1}) + std::string("Board"),
         0x27,
         {0, 6}},
        {"strings skipped", bytes({0, 5, 0, 0, 1}) + std::string("one\0two\0\0", 9) + end_of_table, 0x27, {0, 14}},
        {"revision 2.0: type 5 has no string-set", type5_2_0 + end_of_table, 0x20, {0, 15}},
        {"revision 2.1: type 5 has a string-set", type5_2_0 + bytes({0, 0}) + end_of_table, 0x21, {0, 17}},
        {"revision 2.0: type 11 without strings has no string-set",
         bytes({11, 5, 0, 0, 0}) + end_of_table,
         0x20,
         {0, 5}},
        {"revision 2.0: type 11 with strings has one",
         bytes({11, 5, 0, 0, 1}) + std::string("OEM\0\0", 5) + end_of_table,
         0x20,
         {0, 10}},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes table = c.table;  // exactly the table's length
        EXPECT_EQ(walk(table, c.revision), c.offsets);
    }
}

// The position is kept by the caller between calls, so it can come from another table. Here 300
// lies far beyond the 6 bytes, and the step must end the walk without reading there. The 7 in
// offset shows that 0 is written on this path too.
TEST(SmbiosWalk, PositionFromALongerTableEndsAShorterOne) {
    Bytes table = bytes({1, 4, 0, 0, 0, 0});
    uint16_t position = 300, offset = 7;
    EXPECT_FALSE(step_structure(table.data(), 6, &position, 0x27, &offset));
    EXPECT_EQ(offset, 0);
}

// ---- fetch_string ------------------------------------------------------------------

TEST(FetchString, TrimsCutsAndMasksAndLeavesMissingStringsAlone) {
    const std::string a200(200, 'A');
    const std::string b128(128, 'B');
    // Five strings numbered from 1, each ended by a NUL, with a second NUL to close the set. The
    // \x01 has a literal of its own because a hex escape would also swallow the b, a and d that
    // follow as digits.
    const Bytes set = Bytes() + std::string("  Vendor  \0", 11) +
                      std::string(
                          "\x01"
                          "bad\xff\0",
                          6) +
                      std::string("     \0", 6) + a200 + std::string("\0", 1) + b128 + std::string("\0\0", 2);
    // Leading and trailing spaces go, bytes such as 0x01 and 0xFF become asterisks, and at most
    // 127 characters are kept. A string of spaces exists and empties the field, whereas number 0
    // or a number past the set leaves the field as it was.
    struct Case {
        uint8_t number;
        std::string expected;
    } cases[] = {
        {1, "Vendor"},
        {2, "*bad*"},
        {3, ""},                     // only spaces
        {4, std::string(127, 'A')},  // the first 127 of 200
        {5, std::string(127, 'B')},  // one too many
        {6, "keep"},                 // the set ended first
        {0, "keep"},                 // no string
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.number));
        char field[DMI_STRING_SIZE];
        // The x bytes behind "keep" reveal a missing terminator: "Vendor" written without its NUL
        // would read back with x's after it.
        std::memset(field, 'x', sizeof field);
        std::strcpy(field, "keep");
        fetch_string(c.number, field, set.data(), set.data() + set.size());
        EXPECT_EQ(std::string(field), c.expected);
    }
}

TEST(FetchString, StopsAtTheEndOfATableWithoutNul) {
    Bytes set = Bytes() + std::string("abc");
    char field[DMI_STRING_SIZE] = "keep";
    // Looking for string 2 runs into the end of the data while skipping string 1, so the field
    // stays. String 1 itself is taken although no NUL closes it; the end pointer ends it.
    fetch_string(2, field, set.data(), set.data() + set.size());
    EXPECT_STREQ(field, "keep");
    fetch_string(1, field, set.data(), set.data() + set.size());
    EXPECT_STREQ(field, "abc");
    // The field holds "abc" by now and needs its marker back. With start equal to end there is no
    // string at all, which must leave the field alone and not empty it.
    std::strcpy(field, "keep");
    fetch_string(1, field, set.data() + set.size(), set.data() + set.size());
    EXPECT_STREQ(field, "keep") << "no string-set left at all";
}

// ---- records of the real tables ------------------------------------------------------

TEST(SmbiosDecode, LaptopTableRecordsMatchDmidecode) {
    Bytes t = real_table(REAL_TABLES[0]);
    const uint8_t rev = 0x27;

    // Nothing ties the record type to the type number at compile time, so the two must be matched
    // by hand in each call: DmiBiosRecord with 0, DmiSystemRecord with 1, and so on.
    auto bios = decode<DmiBiosRecord>(t, rev, 0);
    EXPECT_EQ(bios.type, 0);
    EXPECT_EQ(bios.length, 24);
    EXPECT_EQ(bios.handle, 0x000E);
    EXPECT_STREQ(bios.vendor, "LENOVO");
    EXPECT_STREQ(bios.version, "G1ET45WW (1.20 )") << "inner spaces stay";
    EXPECT_STREQ(bios.release_date, "08/07/2012");
    EXPECT_EQ(bios.start_segment, 0xE000);  // Address: 0xE0000
    // The byte counts 64 KB blocks less one: 0xBF is 191, so 192 blocks of 64 KB make 12288 KB, or
    // 12 MB.
    EXPECT_EQ(bios.rom_size, 0xBF);         // ROM Size: 12 MB
    // PCI, PNP, upgradeable, shadowing, CD boot, selectable boot, EDD,
    // 3.5"/720 kB, print screen, 8042, serial, printer, CGA/mono.
    EXPECT_EQ(bios.characteristics_low, 0x7D099A80u);
    EXPECT_EQ(bios.characteristics_high, 0x00120000u);
    EXPECT_EQ(bios.extension_1, 0x03);  // ACPI, USB legacy
    EXPECT_EQ(bios.extension_2, 0x0D);  // BIOS boot standard, targeted content, UEFI
    EXPECT_EQ(bios.zero_10[0] | bios.zero_10[1], 0);

    auto sys = decode<DmiSystemRecord>(t, rev, 1);
    EXPECT_STREQ(sys.manufacturer, "LENOVO");
    EXPECT_STREQ(sys.product, "2347A49");
    EXPECT_STREQ(sys.version, "ThinkPad T430");
    EXPECT_STREQ(sys.serial, "PBKGNED");
    // The bytes are compared as they lie in the table. The first three groups of the printed form
    // are stored low byte first, so 81 d8 c3 b4 prints as b4c3d881 and 92 51 as 5192; the last
    // eight bytes print in order.
    const uint8_t uuid[16] = {0x81, 0xd8, 0xc3, 0xb4, 0x92, 0x51, 0xcb, 0x11,
                              0xaa, 0x19, 0xe6, 0x93, 0x26, 0x35, 0xbc, 0x8b};
    EXPECT_EQ(std::memcmp(sys.uuid, uuid, 16), 0);  // b4c3d881-5192-11cb-aa19-e6932635bc8b
    EXPECT_EQ(sys.wake_up_type, 6);                 // Power Switch

    auto board = decode<DmiBaseboardRecord>(t, rev, 2);
    EXPECT_STREQ(board.manufacturer, "LENOVO");
    EXPECT_STREQ(board.product, "2347A49");
    EXPECT_STREQ(board.version, "Not Defined");
    EXPECT_STREQ(board.serial, "1ZLMB27R0V2");

    auto chassis = decode<DmiEnclosureRecord>(t, rev, 3);
    EXPECT_STREQ(chassis.manufacturer, "LENOVO");
    EXPECT_EQ(chassis.enclosure_type, 0x0A);  // Notebook, no lock
    EXPECT_STREQ(chassis.version, "Not Available");
    EXPECT_STREQ(chassis.serial, "PBKGNED");
    EXPECT_STREQ(chassis.asset_tag, "No Asset Information");
    EXPECT_EQ(chassis.boot_up_state, 2);  // Unknown, as the three below
    EXPECT_EQ(chassis.power_supply_state, 2);
    EXPECT_EQ(chassis.thermal_state, 2);
    EXPECT_EQ(chassis.security_status, 2);
    EXPECT_EQ(chassis.oem_defined, 0u);

    auto cpu = decode<DmiProcessorRecord>(t, rev, 4);
    EXPECT_STREQ(cpu.socket, "CPU Socket - U3E1");
    EXPECT_EQ(cpu.processor_type, 3);  // Central Processor
    EXPECT_EQ(cpu.family, 0xCD);       // Core i5
    EXPECT_STREQ(cpu.manufacturer, "Intel(R) Corporation");
    const uint8_t id[8] = {0xA9, 0x06, 0x03, 0x00, 0xFF, 0xFB, 0xEB, 0xBF};
    EXPECT_EQ(std::memcmp(cpu.processor_id, id, 8), 0);
    EXPECT_STREQ(cpu.version, "Intel(R) Core(TM) i5-3320M CPU @ 2.60GHz");
    // Bit 7 says that the other seven bits hold the voltage in tenths: 0x89 less 0x80 is 9, hence
    // 0.9 V.
    EXPECT_EQ(cpu.voltage, 0x89);  // 0.9 V
    EXPECT_EQ(cpu.external_clock, 100);
    EXPECT_EQ(cpu.max_speed, 2600);
    EXPECT_EQ(cpu.current_speed, 2600);
    // Bit 6 (0x40) is the populated socket and the low bits hold the state, where 1 is enabled.
    EXPECT_EQ(cpu.status, 0x41);  // Populated, Enabled
    // These are handles, not sizes. They name the type 7 structures 0003, 0004 and 0005 of this
    // table, and the cache decoded below is the first of them, the L1 cache.
    EXPECT_EQ(cpu.l1_cache_handle, 3);
    EXPECT_EQ(cpu.l2_cache_handle, 4);
    EXPECT_EQ(cpu.l3_cache_handle, 5);
    EXPECT_STREQ(cpu.serial, "None");
    EXPECT_STREQ(cpu.asset_tag, "None");
    EXPECT_STREQ(cpu.part_number, "None");

    auto l1 = decode<DmiCacheRecord>(t, rev, 7);
    EXPECT_STREQ(l1.socket, "L1-Cache");
    EXPECT_EQ(l1.configuration, 0x0080);  // Enabled, Not Socketed, Level 1, Write Through
    EXPECT_EQ(l1.max_size, 32);
    EXPECT_EQ(l1.installed_size, 32);
    EXPECT_EQ(l1.supported_sram_type, 2);  // Unknown
    EXPECT_EQ(l1.current_sram_type, 2);
    EXPECT_EQ(l1.speed, 0);
    EXPECT_EQ(l1.error_correction, 4);   // Parity
    EXPECT_EQ(l1.system_cache_type, 4);  // Data
    EXPECT_EQ(l1.associativity, 7);      // 8-way

    auto port = decode<DmiPortConnectorRecord>(t, rev, 8);
    EXPECT_STREQ(port.internal_designator, "Not Available");
    EXPECT_EQ(port.internal_connector, 0);  // None
    EXPECT_STREQ(port.external_designator, "External Monitor");
    EXPECT_EQ(port.external_connector, 7);  // DB-15 female
    EXPECT_EQ(port.port_type, 0x1C);        // Video Port

    auto slot = decode<DmiSlotRecord>(t, rev, 9);
    EXPECT_STREQ(slot.designation, "ExpressCard Slot");
    EXPECT_EQ(slot.slot_type, 0xA5);   // x1 PCI Express
    EXPECT_EQ(slot.current_usage, 3);  // Available
    EXPECT_EQ(slot.slot_length, 1);    // Other
    EXPECT_EQ(slot.slot_id, 1);
    EXPECT_EQ(slot.characteristics_2 & 0x02, 0x02);  // hot-plug

    auto onboard = decode<DmiOnboardDevicesRecord>(t, rev, 10);
    EXPECT_EQ(onboard.device_type[0], 0x81);  // Other, Enabled
    EXPECT_EQ(onboard.description_str[0], 1);
    EXPECT_STREQ(onboard.description[0], "IBM Embedded Security hardware");
    // The four header bytes leave 6 - 4 = 2 bytes, one pair of device type and string number. The
    // second entry must be cleared to 0 and not keep the 0xAB filling.
    EXPECT_EQ(onboard.device_type[1], 0) << "length 6 is one device";

    auto options = decode<DmiStringListRecord>(t, rev, 12);
    EXPECT_EQ(options.count, 0);
    EXPECT_STREQ(options.strings[0], "");

    auto dimm = decode<DmiMemoryDeviceRecord>(t, rev, 17);
    // Refers to the memory array in the same table, listed above as 0007:16:23.
    EXPECT_EQ(dimm.array_handle, 0x0007);
    EXPECT_EQ(dimm.error_handle, 0xFFFE);  // Not Provided
    EXPECT_EQ(dimm.total_width, 64);
    EXPECT_EQ(dimm.data_width, 64);
    EXPECT_EQ(dimm.size, 4096);         // 4 GB
    EXPECT_EQ(dimm.form_factor, 0x0D);  // SODIMM
    EXPECT_STREQ(dimm.device_locator, "ChannelA-DIMM0");
    EXPECT_STREQ(dimm.bank_locator, "BANK 0");
    EXPECT_EQ(dimm.memory_type, 0x18);    // DDR3
    EXPECT_EQ(dimm.type_detail, 0x0080);  // Synchronous
    EXPECT_EQ(dimm.speed, 1600);
    EXPECT_STREQ(dimm.manufacturer, "Hynix/Hyundai");
    EXPECT_STREQ(dimm.serial, "06C17867");
    EXPECT_STREQ(dimm.asset_tag, "None");
    EXPECT_STREQ(dimm.part_number, "HMT351S6CFR8C-PB") << "trailing spaces trimmed";
}

TEST(SmbiosDecode, WorkstationAndFirmwareTableRecordsMatchDmidecode) {
    Bytes v3 = real_table(REAL_TABLES[1]);
    auto oem = decode<DmiStringListRecord>(v3, 0x30, 11);
    EXPECT_EQ(oem.count, 6);
    const char* oem_strings[] = {"Dell System", "1[06B7]", "3[1.0]", "12[www.dell.com]", "14[1]", "15[3]"};
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(oem.strings[i], oem_strings[i]);
    // The entry after the last string is cleared, so a reader that goes one past the count finds
    // an empty string.
    EXPECT_STREQ(oem.strings[6], "");
    auto options = decode<DmiStringListRecord>(v3, 0x30, 12);
    EXPECT_EQ(options.count, 1);
    EXPECT_STREQ(options.strings[0], "Default string");

    auto sys = decode<DmiSystemRecord>(v3, 0x30, 1);
    EXPECT_STREQ(sys.product, "Precision Tower 3620");
    EXPECT_STREQ(sys.version, "") << "dmidecode: Not Specified";
    EXPECT_STREQ(sys.serial, "7KNZBH2");
    auto board = decode<DmiBaseboardRecord>(v3, 0x30, 2);
    EXPECT_STREQ(board.serial, "/7KNZBH2/CN722006CF01LX/");
    // The last argument selects among structures of one type: this table holds several of type 10,
    // and 0 and 1 are the first two. The quotation marks in their names belong to the table's text
    // and are kept.
    auto video = decode<DmiOnboardDevicesRecord>(v3, 0x30, 10, 0);
    EXPECT_EQ(video.device_type[0], 0x03);  // Video, Disabled
    EXPECT_STREQ(video.description[0], "\"Intel HD Graphics\"");
    auto lom = decode<DmiOnboardDevicesRecord>(v3, 0x30, 10, 1);
    EXPECT_EQ(lom.device_type[0], 0x85);  // Ethernet, Enabled
    EXPECT_STREQ(lom.description[0], "\"Intel LOM\"");
    auto slot = decode<DmiSlotRecord>(v3, 0x30, 9);
    EXPECT_STREQ(slot.designation, "SLOT1");
    EXPECT_EQ(slot.current_usage, 4);  // In Use
    EXPECT_EQ(slot.slot_length, 4);    // Long

    Bytes rsmb = real_table(REAL_TABLES[2]);
    auto dimm0 = decode<DmiMemoryDeviceRecord>(rsmb, 0x32, 17, 0);
    auto dimm1 = decode<DmiMemoryDeviceRecord>(rsmb, 0x32, 17, 1);
    // The handles can be followed in the list above: 0001 is the type 16 array, 0007 and 000A are
    // the type 18 error records of the two modules.
    EXPECT_EQ(dimm0.array_handle, 0x0001);
    EXPECT_EQ(dimm0.error_handle, 0x0007);
    EXPECT_EQ(dimm1.error_handle, 0x000A);
    EXPECT_EQ(dimm0.size, 8192);  // 8 GB
    EXPECT_STREQ(dimm0.device_locator, "DIMM 0");
    EXPECT_STREQ(dimm0.bank_locator, "P0 CHANNEL A");
    EXPECT_STREQ(dimm1.bank_locator, "P0 CHANNEL B");
    EXPECT_EQ(dimm0.memory_type, 0x1A);  // DDR4
}

// Repeated calls continue the walk: each memory device in table order, then 0.
TEST(SmbiosDecode, SuccessiveCallsReturnEachStructureOfTheTypeThenEnd) {
    Bytes t = real_table(REAL_TABLES[1]);
    // A senseless start value on purpose: the first call, with true, must reset the position
    // itself and not read it. Later calls pass false and depend on what the call before left
    // there.
    uint16_t position = 0xFFFF;
    const char* locators[] = {"DIMM1", "DIMM2", "DIMM3", "DIMM4"};
    for (int i = 0; i < 4; ++i) {
        DmiMemoryDeviceRecord r;
        ASSERT_EQ(find_dmi_type(t.data(), static_cast<uint16_t>(t.size()), 0x30, 17, &r, sizeof r, i == 0, &position),
                  1);
        EXPECT_STREQ(r.device_locator, locators[i]);
    }
    DmiMemoryDeviceRecord r;
    // The fifth call finds no further type 17 before the end of the table and returns 0, which is
    // how a caller's loop ends.
    EXPECT_EQ(find_dmi_type(t.data(), static_cast<uint16_t>(t.size()), 0x30, 17, &r, sizeof r, false, &position), 0);
}

// ---- record rules on small structures ----------------------------------------------------

// A table of one structure (formatted area, then its string-set) and the end.
Bytes one_structure(const Bytes& formatted, const std::string& strings = std::string("\0\0", 2)) {
    // The caller must keep byte 1 of the formatted area equal to its size, because the walk looks
    // for the strings there. Strings passed in must bring their own closing double NUL; the
    // default is an empty set.
    return formatted + strings + bytes({127, 4, 0xFF, 0xFF, 0, 0});
}

TEST(SmbiosDecode, RecordTooSmallOrTypeWithoutRecordLeavesRecordUntouched) {
    Bytes t = real_table(REAL_TABLES[0]);
    uint8_t record[sizeof(DmiMemoryDeviceRecord)];
    std::memset(record, 0xAB, sizeof record);
    uint16_t position = 0;
    // The table does hold type 17, so this 0 comes from a buffer one byte too small. The return
    // value alone does not tell that from a missing type.
    EXPECT_EQ(find_dmi_type(t.data(), static_cast<uint16_t>(t.size()), 0x27, 17, record,
                            sizeof(DmiMemoryDeviceRecord) - 1, true, &position),
              0);
    // A result of 1 means that the structure was found, not that the record was filled: for a type
    // without a record layout the bytes stay as they were.
    EXPECT_EQ(
        find_dmi_type(t.data(), static_cast<uint16_t>(t.size()), 0x27, 15, record, sizeof record, true, &position), 1)
        << "type 15 exists";
    EXPECT_EQ(
        find_dmi_type(t.data(), static_cast<uint16_t>(t.size()), 0x27, 14, record, sizeof record, true, &position), 0)
        << "no type 14 in this table";
    for (uint8_t b : record) ASSERT_EQ(b, 0xAB);
}

TEST(SmbiosDecode, FieldsOfLaterVersionsStayEmptyInShorterStructures) {
    // A 2.0 processor structure (26 bytes) whose string-set holds a fourth
    // string: the serial number's string number lies outside the structure.
    Bytes cpu(26, 0);
    // Bytes 4, 7 and 16 are the string numbers of socket, manufacturer and version. A decoder that
    // ignored the length 26 would take a later string number from the text behind the structure;
    // the expected 0 and empty serial rule that out.
    cpu[0] = 4, cpu[1] = 26, cpu[4] = 1, cpu[7] = 2, cpu[16] = 3;
    Bytes t = one_structure(cpu, std::string("S\0M\0V\0Serial\0\0", 14));
    auto r = decode<DmiProcessorRecord>(t, 0x20, 4);
    EXPECT_STREQ(r.socket, "S");
    EXPECT_STREQ(r.version, "V");
    EXPECT_EQ(r.serial_str, 0);
    EXPECT_STREQ(r.serial, "");
    EXPECT_STREQ(r.part_number, "");

    // A type-17 structure of 21 bytes: no speed, no later string numbers.
    Bytes dimm(21, 0x11);
    // The other bytes hold 0x11, so a field taken from the wrong place would not be 0. The speed
    // would begin at byte 21, just behind this structure, and must therefore read as 0.
    dimm[0] = 17, dimm[1] = 21, dimm[16] = 1, dimm[17] = 0;
    auto d = decode<DmiMemoryDeviceRecord>(one_structure(dimm, std::string("A\0\0", 3)), 0x23, 17);
    EXPECT_STREQ(d.device_locator, "A");
    EXPECT_EQ(d.speed, 0);
    // The four string numbers are joined with OR, so one comparison with 0 covers them all.
    EXPECT_EQ(d.manufacturer_str | d.serial_str | d.asset_tag_str | d.part_number_str, 0);

    // A 2.0 BIOS structure of 18 bytes: no extension bytes.
    Bytes bios(18, 0x22);
    // String numbers are set to 0 since the string-set is empty. The upper characteristics fill
    // bytes 14 to 17, the last of the structure, and must still be read whole, while the extension
    // bytes would start at 18.
    bios[0] = 0, bios[1] = 18, bios[4] = bios[5] = bios[8] = 0;
    auto b = decode<DmiBiosRecord>(one_structure(bios), 0x20, 0);
    EXPECT_EQ(b.characteristics_high, 0x22222222u);
    EXPECT_EQ(b.extension_1 | b.extension_2, 0);

    // Enclosures of SMBIOS 2.1 (13 bytes, no OEM value) and 2.3 (17 bytes).
    Bytes box = bytes({3, 17, 0, 0, 0, 0x03, 0, 0, 0, 3, 3, 3, 3, 0x78, 0x56, 0x34, 0x12});
    // The OEM value sits in bytes 13 to 16, low byte first: 78 56 34 12 reads as 0x12345678.
    EXPECT_EQ(decode<DmiEnclosureRecord>(one_structure(box), 0x23, 3).oem_defined, 0x12345678u);
    // The length byte and the vector shrink together, otherwise the walk would look for the
    // strings in the wrong place. Byte 12, the security status, is now the last one and must still
    // arrive.
    box[1] = 13;
    box.resize(13);
    auto old_box = decode<DmiEnclosureRecord>(one_structure(box), 0x21, 3);
    EXPECT_EQ(old_box.security_status, 3);
    EXPECT_EQ(old_box.oem_defined, 0u);
}

TEST(SmbiosDecode, CountsThatPointPastTheStructure) {
    // Type 5 claiming 40 slots in a structure that holds one handle.
    Bytes mc = bytes({5, 17, 0, 0, 3, 4, 3, 3, 10, 1, 0, 2, 0, 7, 40, 0x34, 0x12});
    auto r = decode<DmiMemoryControllerRecord>(one_structure(mc), 0x21, 5);
    // The count is passed on as the structure claims it, though just the handle at bytes 15 and 16
    // exists. Code that loops up to slot_count meets zero handles for the missing ones, and must
    // keep to the array's size itself.
    EXPECT_EQ(r.slot_count, 40);
    EXPECT_EQ(r.slot_handles[0], 0x1234);
    EXPECT_EQ(r.slot_handles[1], 0);
    // With 40 slots the formula asks for 16 + 80 = 96 bytes and the structure has 17, so no
    // capabilities byte is read.
    EXPECT_EQ(r.enabled_error_correcting, 0) << "length is not 16 + 2n";
    EXPECT_EQ(r.supported_speeds, 1);
    EXPECT_EQ(r.module_voltage, 7);

    // Two slots and the enabled capabilities byte: length 16 + 2n.
    Bytes mc2 = bytes({5, 20, 0, 0, 3, 4, 3, 3, 10, 1, 0, 2, 0, 7, 2, 0x01, 0x00, 0x02, 0x00, 0x0C});
    auto r2 = decode<DmiMemoryControllerRecord>(one_structure(mc2), 0x21, 5);
    EXPECT_EQ(r2.slot_handles[1], 0x0002);
    // For two slots 16 + 4 = 20 matches the length byte, so byte 19, right after the handles, is
    // the capabilities byte.
    EXPECT_EQ(r2.enabled_error_correcting, 0x0C);
    Bytes mc3 = mc2;
    // The length becomes 21 and no longer fits the formula. The field is then 0 although byte 19
    // still holds 0x0C: the match must be exact, not at least.
    mc3[1] = 21, mc3.push_back(0x0D);  // one byte more than 16 + 2n
    auto r3 = decode<DmiMemoryControllerRecord>(one_structure(mc3), 0x21, 5);
    EXPECT_EQ(r3.enabled_error_correcting, 0);

    // Type 10 of length 5 holds no device; of length 8 two.
    auto none =
        decode<DmiOnboardDevicesRecord>(one_structure(bytes({10, 5, 0, 0, 0x83}), std::string("X\0\0", 3)), 0x27, 10);
    // One byte after the header is half a pair, so 0x83 must not be reported as a device.
    EXPECT_EQ(none.device_type[0], 0);
    EXPECT_STREQ(none.description[0], "");
    auto two = decode<DmiOnboardDevicesRecord>(
        one_structure(bytes({10, 8, 0, 0, 0x83, 2, 0x85, 1}), std::string("LAN\0Video\0\0", 11)), 0x27, 10);
    // The first device names string 2 and the second string 1, so the test fails if descriptions
    // are handed out in order and not by their numbers.
    EXPECT_STREQ(two.description[0], "Video");
    EXPECT_STREQ(two.description[1], "LAN");

    // Type 11 claiming 200 strings while holding 2: at most 64, missing ones empty.
    auto oem =
        decode<DmiStringListRecord>(one_structure(bytes({11, 5, 0, 0, 200}), std::string("a\0b\0\0", 5)), 0x27, 11);
    // The claimed 200 is kept although the record has room for 64 strings, so code that reads the
    // list must stop at 64 and not trust count as an index limit.
    EXPECT_EQ(oem.count, 200);
    EXPECT_STREQ(oem.strings[1], "b");
    EXPECT_STREQ(oem.strings[2], "");
    EXPECT_STREQ(oem.strings[63], "");
}

// ---- entry points ------------------------------------------------------------------------

TEST(SmbiosEntry, DmiAnchorNeedsItsChecksum) {
    Bytes dump = read_vector("dmidecode.bin");
    ASSERT_GE(dump.size(), 32u);
    Bytes entry(dump.begin() + 16, dump.begin() + 32);
    EXPECT_TRUE(is_dmi_entry_point(entry.data()));
    Bytes bad_sum = entry;
    // The bytes must add up to 0 modulo 256. Flipping the lowest bit of byte 5 moves the sum by
    // one, which is enough to refuse the entry.
    bad_sum[5] ^= 1;
    EXPECT_FALSE(is_dmi_entry_point(bad_sum.data()));
    Bytes bad_anchor = entry;
    // Byte 5 gives back the 20 that 'X' adds over 'D', so the sum is still right and the refusal
    // can come from the anchor text alone.
    bad_anchor[1] = 'X', bad_anchor[5] -= 'X' - 'D';
    EXPECT_FALSE(is_dmi_entry_point(bad_anchor.data()));
    Bytes byte_15 = entry;
    byte_15[15] ^= 0x55;
    EXPECT_TRUE(is_dmi_entry_point(byte_15.data())) << "byte 15 is outside the checksum";
}

TEST(SmbiosEntry, FromFirmwareTableAnswer) {
    Bytes answer = read_vector("rsmb-jeffgerlap-3.2.0.bin");
    // The numbers below depend on this exact file size: 1079 bytes less the 8 of the header leave
    // a table of 1071.
    ASSERT_EQ(answer.size(), 1079u);
    DmiEntryPoint e;
    // The filling separates fields that are set to 0, such as the table address and the structure
    // count, from bytes that are not touched and stay 0x5A.
    std::memset(&e, 0x5A, sizeof e);
    ASSERT_TRUE(entry_from_rsmb(answer.data(), static_cast<uint32_t>(answer.size()), &e));
    EXPECT_EQ(e.table_length, 1071);
    EXPECT_EQ(e.table_address, 0u);
    EXPECT_EQ(e.structure_count, 0);
    EXPECT_EQ(e.revision, 0x32);
    EXPECT_EQ(e.anchor[0], 0x5A) << "other bytes stay";
    EXPECT_EQ(e.following, 0x5A);

    // The table begins right behind the 8-byte header, and header plus table must fit the answer:
    // 8 + 1071 = 1079 does, 8 + 1072 does not. Seven bytes are refused even for an empty table
    // because the header itself is incomplete.
    EXPECT_EQ(rsmb_table(answer.data(), 1079, 1071), answer.data() + 8);
    EXPECT_EQ(rsmb_table(answer.data(), 1079, 1072), nullptr) << "longer than the answer";
    EXPECT_EQ(rsmb_table(answer.data(), 7, 0), nullptr);

    // An answer shorter than its header gives nothing and changes nothing.
    Bytes shortened(answer.begin(), answer.begin() + 7);
    DmiEntryPoint untouched;
    std::memset(&untouched, 0x5A, sizeof untouched);
    EXPECT_FALSE(entry_from_rsmb(shortened.data(), 7, &untouched));
    EXPECT_EQ(untouched.table_length, 0x5A5A);

    // Revision from major and minor: 2.8 is 0x28, minor's high bits dropped.
    const uint8_t v28[8] = {0, 2, 0x18, 0, 0x10, 0, 0, 0};
    // Major 2 goes into the high half and the low four bits of minor 0x18 into the low half, which
    // gives 0x28. The length 16 is accepted although nothing follows the header: this call copies
    // the claim, and it is rsmb_table that compares it with the size of the answer.
    ASSERT_TRUE(entry_from_rsmb(v28, 8, &e));
    EXPECT_EQ(e.revision, 0x28);
    EXPECT_EQ(e.table_length, 16);
}

}  // namespace
