// The order check on a small report: each test kind holding and not, the
// value each result line shows, pointers the report lacks, and every kind
// of bad order with its message.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "expect.h"
#include "texts.h"

using namespace hwreport;

namespace {

// The report that check() tests its orders against, so a changed value here changes expected lines
// in CASES. Some values are there for one edge each: "2.7" is a text that must not equal the
// number 2.7, "clock_mhz" is present but null, "usb" is an empty list, and the keys "a/b" and
// "m~n" need the pointer escapes ~1 and ~0. One of the three structures has "strings", hence the
// "1 of 3 elements" of the nested case.
const char REPORT[] = R"({
  "smbios": {"version": "2.7", "structures": [
    {"handle": 0, "type": 0, "vendor": "American Megatrends Inc."},
    {"handle": 2, "type": 2, "product_name": "P6T6 WS REVOLUTION"},
    {"handle": 11, "type": 11, "count": 2, "strings": ["ASUS", "build 0406"]}]},
  "pci": [{"vendor_id": "10de", "class": "0300"}, {"vendor_id": "8086", "class": "0200"}],
  "memory": {"total_mb": 8192, "slots": [{"locator": "DIMM0", "size_mb": 4096}]},
  "processor": {"brand": "Intel(R) Core(TM) i7-920 CPU @ 2.67GHz", "family": 6, "clock_mhz": null},
  "drives": [{"model": "INTEL SSDSA2CW120G3", "bus_type": 11}, {"model": "WDC WD5000AAKS", "bus_type": 11}],
  "usb": [],
  "odd": {"a/b": 1, "m~n": 2}
})";

// Parses REPORT afresh on each call, so no test sees another's changes. A failure is noted with
// EXPECT_TRUE because GoogleTest's ASSERT macros return without a value and cannot stand in a
// function that returns a Document.
Document report() {
    Document d;
    std::string error;
    EXPECT_TRUE(parse_json(REPORT, "report.json", &d, &error)) << error;
    return d;
}

// The result lines of an order, or the message of a bad one.
std::string check(const std::string& order_text) {
    Document order;
    std::vector<Expectation> order_list;
    std::string error;
    // The || keeps the order of the steps: read_order sees the document only after it parsed, and
    // the first step to fail leaves its message in error. Good and bad orders thus come back
    // through the same string, and both tables can use this helper.
    if (!parse_json(order_text, "order.json", &order, &error) || !read_order(order, "order.json", &order_list, &error))
        return error;
    return results_text(check_order(order_list, report()));
}

// One good order and the whole text expected for it, compared exactly, down to the newline after
// each line.
struct Case {
    const char* order;
    // One line for each outer test: OK or NG, the pointer, the test's name, its expected value as
    // JSON, then "got" and what the report holds. The tests inside "any" and "all" get no lines of
    // their own.
    const char* lines;
};

// Bounds are inclusive and fractions count: 8192 holds for min 8192 and fails for min 8192.5.
// Numbers compare by value, so 8192 equals 8192.0, but a number never equals a text. Lines follow
// the order's own sequence: "/nothing" is answered before "/memory/slots/1/size_mb". The keys
// ending in a space are pointers of their own, which avoids giving a key twice, and the report
// lacks them. A value of the wrong type fails with a note such as "(not a list)", while a pointer
// that leads nowhere, "/drives/01" included, gives "missing".
const Case CASES[] = {
    {R"({"/memory/total_mb": {"min": 8192}})", "OK /memory/total_mb min 8192 got 8192\n"},
    {R"({"/memory/total_mb": {"min": 8192.5}})", "NG /memory/total_mb min 8192.5 got 8192\n"},
    {R"({"/memory/total_mb": {"max": 8191}})", "NG /memory/total_mb max 8191 got 8192\n"},
    {R"({"/memory/total_mb": {"min": 4096, "max": 16384}})",
     "OK /memory/total_mb min 4096 got 8192\nOK /memory/total_mb max 16384 got 8192\n"},
    {R"({"/memory/total_mb": {"equals": 8192.0}})", "OK /memory/total_mb equals 8192.0 got 8192\n"},
    {R"({"/smbios/version": {"equals": 2.7}})", "NG /smbios/version equals 2.7 got \"2.7\"\n"},
    // Members of an object in another order are the same object.
    {R"({"/memory/slots/0": {"equals": {"size_mb": 4096, "locator": "DIMM0"}}})",
     "OK /memory/slots/0 equals {\"size_mb\":4096,\"locator\":\"DIMM0\"} got {\"locator\":\"DIMM0\",\"size_mb\":4096}\n"},
    {R"({"/processor/brand": {"contains": "Core(TM) i7"}})",
     "OK /processor/brand contains \"Core(TM) i7\" got \"Intel(R) Core(TM) i7-920 CPU @ 2.67GHz\"\n"},
    {R"({"/processor/brand": {"contains": "core"}})",
     "NG /processor/brand contains \"core\" got \"Intel(R) Core(TM) i7-920 CPU @ 2.67GHz\"\n"},
    // A search anywhere in the text; anchors anchor.
    {R"({"/processor/brand": {"matches": "Core\\(TM\\) i[57]-"}})",
     "OK /processor/brand matches \"Core\\\\(TM\\\\) i[57]-\" got \"Intel(R) Core(TM) i7-920 CPU @ 2.67GHz\"\n"},
    {R"({"/processor/brand": {"matches": "^Core"}})",
     "NG /processor/brand matches \"^Core\" got \"Intel(R) Core(TM) i7-920 CPU @ 2.67GHz\"\n"},
    {R"({"/drives": {"count": 2}, "/usb": {"count": 0}})",
     "OK /drives count 2 got 2 elements\nOK /usb count 0 got 0 elements\n"},
    {R"({"/drives": {"count": 3}})", "NG /drives count 3 got 2 elements\n"},
    {R"({"/drives": {"min_count": 2}, "/pci": {"min_count": 3}})",
     "OK /drives min_count 2 got 2 elements\nNG /pci min_count 3 got 2 elements\n"},
    {R"({"/drives": {"any": {"/model": {"contains": "SSD"}}}})",
     "OK /drives any {\"/model\":{\"contains\":\"SSD\"}} got 1 of 2 elements\n"},
    {R"({"/drives": {"all": {"/model": {"contains": "SSD"}}}})",
     "NG /drives all {\"/model\":{\"contains\":\"SSD\"}} got 1 of 2 elements\n"},
    {R"({"/drives": {"all": {"/bus_type": {"equals": 11}}}})",
     "OK /drives all {\"/bus_type\":{\"equals\":11}} got 2 of 2 elements\n"},
    // Every inner test holds for one and the same element.
    {R"({"/pci": {"any": {"/vendor_id": {"equals": "8086"}, "/class": {"matches": "^03"}}}})",
     "NG /pci any {\"/vendor_id\":{\"equals\":\"8086\"},\"/class\":{\"matches\":\"^03\"}} got 0 of 2 elements\n"},
    {R"({"/pci": {"any": {"/vendor_id": {"equals": "8086"}, "/class": {"matches": "^02"}}}})",
     "OK /pci any {\"/vendor_id\":{\"equals\":\"8086\"},\"/class\":{\"matches\":\"^02\"}} got 1 of 2 elements\n"},
    // Nested: "" is the element itself.
    {R"({"/smbios/structures": {"any": {"/strings": {"any": {"": {"matches": "^build"}}}}}})",
     "OK /smbios/structures any {\"/strings\":{\"any\":{\"\":{\"matches\":\"^build\"}}}} got 1 of 3 elements\n"},
    // An empty list: every element holds, no element does.
    {R"({"/usb": {"all": {"/speed": {"equals": 2}}}, "/usb ": {"any": {"/speed": {"equals": 2}}}})",
     "OK /usb all {\"/speed\":{\"equals\":2}} got 0 of 0 elements\n"
     "NG /usb  any {\"/speed\":{\"equals\":2}} got missing\n"},
    {R"({"/odd/a~1b": {"equals": 1}, "/odd/m~0n": {"equals": 2}})",
     "OK /odd/a~1b equals 1 got 1\nOK /odd/m~0n equals 2 got 2\n"},
    // Present and null is not missing.
    {R"({"/processor/clock_mhz": {"equals": null}})", "OK /processor/clock_mhz equals null got null\n"},
    {R"({"/processor/clock_mhz": {"min": 1000}})", "NG /processor/clock_mhz min 1000 got null (not a number)\n"},
    {R"({"/nothing": {"min": 1}, "/memory/slots/1/size_mb": {"equals": 4096},
         "/memory/total_mb/0": {"equals": 1}, "/drives/-": {"count": 0}, "/drives/01": {"count": 0}})",
     "NG /nothing min 1 got missing\nNG /memory/slots/1/size_mb equals 4096 got missing\n"
     "NG /memory/total_mb/0 equals 1 got missing\nNG /drives/- count 0 got missing\n"
     "NG /drives/01 count 0 got missing\n"},
    {R"({"/processor/brand": {"max": 1}})",
     "NG /processor/brand max 1 got \"Intel(R) Core(TM) i7-920 CPU @ 2.67GHz\" (not a number)\n"},
    {R"({"/memory/total_mb": {"contains": "8"}, "/memory/total_mb ": {"matches": "8"}})",
     "NG /memory/total_mb contains \"8\" got 8192 (not a text)\nNG /memory/total_mb  matches \"8\" got missing\n"},
    {R"({"/memory": {"count": 2}, "/processor": {"any": {"": {"equals": 6}}}})",
     "NG /memory count 2 got {\"total_mb\":8192,\"slots\":[{\"locator\":\"DIMM0\",\"size_mb\":4096}]} (not a list)\n"
     "NG /processor any {\"\":{\"equals\":6}} got {\"brand\":\"Intel(R) Core(TM) i7-920 CPU @ 2.67GHz\","
     "\"family\":6,\"clock_mhz\":null} (not a list)\n"},
};

TEST(OrderCheck, TableOfCases) {
    // EXPECT_EQ lets the remaining rows run after a failure, and the order's text in the message
    // tells which row failed.
    for (const Case& c : CASES) EXPECT_EQ(check(c.order), c.lines) << c.order;
}

// The same results as a JSON document. Here "got" for an "any" test is the bare number of elements
// that hold, 1, where the text line says "1 of 2 elements". A pointer not found gives null with
// "missing" true, which keeps it apart from a value that is null in the report.
TEST(OrderCheck, ResultsDocument) {
    Document order;
    std::vector<Expectation> list;
    std::string error;
    // The raw string runs over a line break; JSON ignores the white space between members. ASSERT
    // stops the test here, since nothing below means anything without a parsed order.
    ASSERT_TRUE(parse_json(R"({"/memory/total_mb": {"min": 4096}, "/drives": {"any": {"/model": {"contains": "SSD"}}},
                               "/nothing": {"equals": "x"}})",
                           "order.json", &order, &error));
    ASSERT_TRUE(read_order(order, "order.json", &list, &error)) << error;
    std::vector<Result> results = check_order(list, report());
    // One failing result is enough: "/nothing" is not in the report, though the other two tests
    // hold.
    EXPECT_FALSE(all_hold(results));
    Document doc = results_document(results);
    // Compared as text, so the sequence of the members is checked along with their values.
    EXPECT_EQ(json_text(doc),
              R"({"ok":false,"results":[)"
              R"({"pointer":"/memory/total_mb","test":"min","expected":4096,"got":8192,"ok":true,"missing":false},)"
              R"({"pointer":"/drives","test":"any","expected":{"/model":{"contains":"SSD"}},"got":1,"ok":true,"missing":false},)"
              R"({"pointer":"/nothing","test":"equals","expected":"x","got":null,"ok":false,"missing":true}]})");
    // Results stand in the order's sequence, so the last one is the failing "/nothing". Without it
    // the remaining two hold.
    results.pop_back();
    EXPECT_TRUE(all_hold(results));
    // "ok" is worked out from the results handed in, so the shortened list gives true where the
    // document above said false.
    EXPECT_EQ(results_document(results)["ok"], true);
}

// A long value is cut on a character's end; Japanese text stays UTF-8.
TEST(OrderCheck, LongValuesAreCut) {
    std::string text;
    // Three bytes of UTF-8 for each character, 300 in all, so a cut at an arbitrary byte could
    // split one.
    for (int i = 0; i < 100; ++i) text += "\xE6\xA7\x8B";  // 構
    Document r;
    r["name"] = text;
    Document order;
    std::vector<Expectation> list;
    std::string error;
    ASSERT_TRUE(parse_json(R"({"/name": {"contains": "x"}})", "order.json", &order, &error));
    ASSERT_TRUE(read_order(order, "order.json", &list, &error));
    std::string line = results_text(check_order(list, r));
    std::string prefix = "NG /name contains \"x\" got \"";
    // Has to stop the test on a mismatch: the substr below throws if the line is shorter than the
    // position it starts from.
    ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
    // One less than the prefix's length, so that the opening quote stays part of the compared
    // text.
    std::string shown = line.substr(prefix.size() - 1);
    // 66 whole characters are 198 bytes, 199 with the opening quote; a 67th would make 202. The
    // dots follow the last whole character directly, and a cut value gets no closing quote.
    EXPECT_EQ(shown, "\"" + text.substr(0, 66 * 3) + "...\n");
}

// An order that must be refused. It is given as bytes because some rows are not valid UTF-8.
struct BadCase {
    const char* bytes;
    // The start of the expected message. Rows without a final newline stop early, for instance
    // where the regular expression library's own wording would follow.
    const char* message;
};

// Lines and columns count from 1, and a UTF-8 error names the first byte of the bad sequence: in
// the "caf" row the opening quote of the value is column 19, the letters are 20 to 22 and the bad
// byte is 23. The UTF-8 rows cover a lone byte, an overlong form (C0 AF), a surrogate (ED A0 80),
// a value above U+10FFFF (F4 90 80 80) and a character cut short. For nested tests the message
// gives the whole way down, as in "/a all /b any /c".
const BadCase BAD_ORDERS[] = {
    {"{\n  \"/a\": {\"min\": 1},\n  \"/b\" {\"min\": 1}\n}",
     "vxhwreport: order.json is not JSON: parse error at line 3, column 8: syntax error while parsing object separator"},
    {"", "vxhwreport: order.json is not JSON: parse error at line 1, column 1"},
    {R"({"/a": {"min": 1}, "/b": {"min": 1}, "/a": {"max": 2}})",
     "vxhwreport: order.json: '/a' is given twice in one object (one would be lost)\n"},
    {R"({"/a": {"any": {"/b": {"min": 1, "min": 2}}}})",
     "vxhwreport: order.json: 'min' is given twice in one object (one would be lost)\n"},
    {"[{\"/a\": {\"min\": 1}}]", "vxhwreport: order.json: an order is a JSON object of pointers and their tests\n"},
    {R"({"memory/total_mb": {"min": 1}})",
     "vxhwreport: order.json: 'memory/total_mb' is not a JSON pointer: JSON pointer must be empty or begin with '/'"},
    {R"({"/a~2": {"min": 1}})", "vxhwreport: order.json: '/a~2' is not a JSON pointer: escape character '~' must be followed with '0' or '1'\n"},
    {R"({"/a": 5})", "vxhwreport: order.json: /a: its tests are an object such as {\"equals\": 1}\n"},
    {R"({"/a": {}})", "vxhwreport: order.json: /a: no test\n"},
    {R"({"/a": {"min": 1, "between": [1, 2]}})", "vxhwreport: order.json: /a: unknown test 'between' (tests:"},
    {R"({"/a": {"min": "8"}})", "vxhwreport: order.json: /a: 'min' needs a number\n"},
    {R"({"/a": {"max": null}})", "vxhwreport: order.json: /a: 'max' needs a number\n"},
    {R"({"/a": {"contains": 5}})", "vxhwreport: order.json: /a: 'contains' needs a text\n"},
    {R"({"/a": {"matches": ["x"]}})", "vxhwreport: order.json: /a: 'matches' needs a text\n"},
    {R"({"/a": {"count": -1}})", "vxhwreport: order.json: /a: 'count' needs a whole number from 0\n"},
    {R"({"/a": {"min_count": 1.5}})", "vxhwreport: order.json: /a: 'min_count' needs a whole number from 0\n"},
    {R"({"/a": {"matches": "i[57"}})", "vxhwreport: order.json: /a: the regular expression \"i[57\" does not compile: "},
    {R"({"/a": {"any": {}}})", "vxhwreport: order.json: /a: 'any' needs an object of pointers and their tests\n"},
    {R"({"/a": {"all": [1]}})", "vxhwreport: order.json: /a: 'all' needs an object of pointers and their tests\n"},
    {R"({"/a": {"any": {"model": {"equals": 1}}}})", "vxhwreport: order.json: '/a any model' is not a JSON pointer: JSON pointer must be empty or begin with '/'"},
    {R"({"/a": {"all": {"/b": {"any": {"/c": {"matches": "("}}}}}})",
     "vxhwreport: order.json: /a all /b any /c: the regular expression \"(\" does not compile: "},
    {"{\"/a\": {\"equals\": \"caf\xE9\"}}", "vxhwreport: order.json is not UTF-8 text: line 1, column 23\n"},
    {"{\n\"/a\":\n {\"equals\": \"\xC0\xAF\"}}", "vxhwreport: order.json is not UTF-8 text: line 3, column 14\n"},
    {"{\"/a\": {\"equals\": \"\xED\xA0\x80\"}}", "vxhwreport: order.json is not UTF-8 text: line 1, column 20\n"},
    {"{\"/a\": {\"equals\": \"\xF4\x90\x80\x80\"}}", "vxhwreport: order.json is not UTF-8 text: line 1, column 20\n"},
    {"{\"/a\": {\"equals\": \"\xE6\xA7\"}}", "vxhwreport: order.json is not UTF-8 text: line 1, column 20\n"},
};

TEST(OrderCheck, BadOrders) {
    for (const BadCase& c : BAD_ORDERS) {
        // An order accepted by mistake would come back as result lines beginning with OK or NG, so
        // it cannot pass for a message.
        std::string got = check(c.bytes);
        // Compares just the first strlen(message) characters; an answer shorter than that counts
        // as different.
        EXPECT_EQ(got.compare(0, std::strlen(c.message), c.message), 0) << "order: " << c.bytes << "\ngot: " << got;
        EXPECT_EQ(got.back(), '\n') << got;
    }
}

// A file as Windows' editors save it, with a byte-order mark, and with
// Japanese text: both are read.
TEST(OrderCheck, ByteOrderMarkAndJapanese) {
    // A \x escape in C++ takes in all hexadecimal digits that follow it, so the character after
    // \xBF must not be one. Here it is a brace.
    EXPECT_EQ(check("\xEF\xBB\xBF{\"/memory/total_mb\": {\"min\": 1}}"), "OK /memory/total_mb min 1 got 8192\n");
    EXPECT_EQ(check("{\"/memory/total_mb\": {\"equals\": \"\xE6\xA7\x8B\"}}"),
              "NG /memory/total_mb equals \"\xE6\xA7\x8B\" got 8192\n");
}

// Uses one fixed path, so each call replaces the file of the call before.
std::string temp_file(const std::string& bytes) {
    std::string path = ::testing::TempDir() + "hwreport_order.json";
    // Binary mode, because the size test needs the file to have exactly the bytes given, with no
    // newline translation.
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

TEST(OrderCheck, FileSizeLimit) {
    std::string bytes, error;
    std::string padded = "{\"/a\": {\"min\": 1}}";
    // Trailing spaces bring the file to exactly the limit, which is still accepted; the single
    // space added further down is the first byte too many.
    padded.resize(ORDER_MAX_BYTES, ' ');
    std::string path = temp_file(padded);
    EXPECT_TRUE(read_file(path, ORDER_MAX_BYTES, &bytes, &error)) << error;
    EXPECT_EQ(bytes, padded);
    path = temp_file(padded + " ");
    EXPECT_FALSE(read_file(path, ORDER_MAX_BYTES, &bytes, &error));
    // The size is spelled out here while the files follow ORDER_MAX_BYTES, so a new limit means
    // looking at this text too.
    EXPECT_EQ(error, "vxhwreport: " + path + " is larger than 1 MB\n");
    // Removing the file also sets up the next case, a path with nothing to read, so it must come
    // before that call.
    std::remove(path.c_str());
    EXPECT_FALSE(read_file(path, ORDER_MAX_BYTES, &bytes, &error));
    EXPECT_EQ(error, "vxhwreport: cannot read " + path + "\n");
}

// The text report: a clock not measured says so; other missing values are "-".
TEST(TextReport, NullValues) {
    Document p = Document::object();
    add_text(p, "brand", "Intel(R) Core(TM) i7");
    add_none(p, "clock_mhz");
    add_none(p, "version");
    // 100 / 1024.0 is 0.09765625, which three decimals make 0.098. With a plain 1024 the integer
    // division would give 0.
    add_decimal(p, "size", 100 / 1024.0, 3);
    // Labels are the keys with underscores turned into spaces, and the section ends with an empty
    // line.
    EXPECT_EQ(text_section("Processor", p, nullptr),
              "== Processor ==\n  brand: Intel(R) Core(TM) i7\n  clock mhz: not measured\n  version: -\n"
              "  size: 0.098\n\n");
    // Both nulls look alike in JSON; the "not measured" wording belongs to the text form. The size
    // is 0.098 here as well, so the rounding is done when the value is added.
    EXPECT_EQ(json_text(p), R"({"brand":"Intel(R) Core(TM) i7","clock_mhz":null,"version":null,"size":0.098})");
}

TEST(Texts, EveryTextIsSpelled) {
    // The index goes into the message, so a failure names the entry that has no text.
    for (int i = 0; i < TXT_COUNT; ++i) EXPECT_NE(TEXTS[i], nullptr) << i;
}

}  // namespace
