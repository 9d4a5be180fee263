/*
 * Reads an order into a list of expectations and holds them against a report. read_order checks
 * the order's shape, its pointers, operands and patterns up front, so that evaluation can read
 * operands without checking their types again. check_order then resolves each pointer and turns
 * the outcome into a Result, which is written as text lines or as JSON. The tests any and all
 * nest: their operand is itself an order, read by the same functions and evaluated against each
 * element of a list. Reading functions return false with a message at the first fault, while a
 * test that fails is an ordinary result.
 */
#include "expect.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "texts.h"

namespace hwreport {

namespace {

// What a test accepts as its value; operand_fits holds the rule for each kind.
enum OperandKind { OPERAND_ANY, OPERAND_NUMBER, OPERAND_TEXT, OPERAND_REGEX, OPERAND_COUNT, OPERAND_ORDER };

// Rows stand in the order of TestKind because check_order finds a test's name by using the kind as
// index. A new kind needs its row at the same position.
struct TestRow {
    const char* name;
    TestKind kind;
    OperandKind operand;
    TextId needs;  // what its value must be, for the message
};

// ORDER TestKind
const TestRow TEST_ROWS[] = {
    {"equals", TEST_EQUALS, OPERAND_ANY, TXT_NEEDS_TEXT},  // any value fits: never said
    {"min", TEST_MIN, OPERAND_NUMBER, TXT_NEEDS_NUMBER},
    {"max", TEST_MAX, OPERAND_NUMBER, TXT_NEEDS_NUMBER},
    {"contains", TEST_CONTAINS, OPERAND_TEXT, TXT_NEEDS_TEXT},
    {"matches", TEST_MATCHES, OPERAND_REGEX, TXT_NEEDS_TEXT},
    {"count", TEST_COUNT, OPERAND_COUNT, TXT_NEEDS_COUNT},
    {"min_count", TEST_MIN_COUNT, OPERAND_COUNT, TXT_NEEDS_COUNT},
    {"any", TEST_ANY, OPERAND_ORDER, TXT_NEEDS_ORDER},
    {"all", TEST_ALL, OPERAND_ORDER, TXT_NEEDS_ORDER},
};

const size_t SHOWN_MAX = 200;  // bytes of a value on a result line
const size_t BYTES_PER_MB = 1024 * 1024;

// Null when no test has that name; names are compared exactly, case included.
const TestRow* test_row(const std::string& name) {
    for (const TestRow& t : TEST_ROWS)
        if (name == t.name) return &t;
    return nullptr;
}

// The library's message without its "[json.exception.parse_error.101] ".
std::string reason(const std::exception& e) {
    std::string s = e.what();
    size_t end = s.find("] ");
    // The text after "] " is kept only when the message begins with a bracket; a message of
    // another form passes unchanged.
    return s[0] == '[' && end != std::string::npos ? s.substr(end + 2) : s;
}

// The reason a key is no pointer, without "parse error at byte 1: ": the
// key itself is shown beside it.
std::string pointer_reason(const std::exception& e) {
    std::string s = reason(e);
    size_t colon = s.find(": ");
    return s.compare(0, 11, "parse error") == 0 && colon != std::string::npos ? s.substr(colon + 2) : s;
}

// The length of the UTF-8 character that starts with `lead`; 0 for a byte
// that starts none.
size_t utf8_length(unsigned char lead) {
    // C0 and C1 could only start overlong forms, and leads from F5 up would pass U+10FFFF, so they
    // give 0 just as stray continuation bytes do.
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// True, with its place in `at`, when a byte is no part of a UTF-8
// character (overlong forms, surrogates and values past U+10FFFF are not).
bool utf8_fault(const std::string& s, size_t* at) {
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        size_t len = utf8_length(b);
        // This must come before the checks below: it ensures that s[i + 1] and s[i + k] lie inside
        // the string. A character cut off by the end of the text is a fault at its lead byte.
        if (len == 0 || i + len > n) break;
        // The second byte's range is narrower after these leads.
        unsigned lo = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
        unsigned hi = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
        // ED A0 80 would encode the surrogate U+D800: after ED the upper bound is 9F, A0 is above
        // it, and the fault is placed at the ED. Further bytes need only be plain continuation
        // bytes.
        bool good = len == 1 || (static_cast<unsigned char>(s[i + 1]) >= lo && static_cast<unsigned char>(s[i + 1]) <= hi);
        for (size_t k = 2; good && k < len; ++k) good = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (!good) break;
        i += len;
    }
    *at = i;
    return i < n;
}

void line_and_column(const std::string& s, size_t at, size_t* line, size_t* column) {
    *line = 1;
    size_t start = 0;
    for (size_t i = 0; i < at; ++i)
        if (s[i] == '\n') {
            ++*line;
            start = i + 1;
        }
    *column = at - start + 1;
}

// A value as a result line shows it: compact JSON, cut at a character's
// end when long.
std::string shown_value(const Document& v) {
    std::string s = json_text(v);
    if (s.size() <= SHOWN_MAX) return s;
    // s[cut] is the first byte dropped. If a three-byte character starts at 199, bytes 200 and 201
    // are continuation bytes, so cut steps back once to 199 and the whole character goes.
    size_t cut = SHOWN_MAX;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return s.substr(0, cut) + "...";
}

bool operand_fits(const TestRow& t, const Document& v) {
    switch (t.operand) {
        case OPERAND_ANY: return true;
        case OPERAND_NUMBER: return v.is_number();
        case OPERAND_TEXT:
        case OPERAND_REGEX: return v.is_string();
        // The parser stores integers without a minus sign as unsigned, so 3 fits, while -1 and 3.0
        // do not.
        case OPERAND_COUNT: return v.is_number_unsigned();
        // An empty inner order is refused here; elements_holding would otherwise count every
        // element as holding.
        case OPERAND_ORDER: return v.is_object() && !v.empty();
    }
    return false;
}

bool read_expectations(const Document& order, const std::string& name, const std::string& within,
                       std::vector<Expectation>* out, std::string* error);

// One test of an order key (as `where` names it in messages).
bool read_test(const std::string& name, const std::string& where, const std::string& test, const Document& operand,
               Expectation* e, std::string* error) {
    const TestRow* t = test_row(test);
    if (!t) {
        *error = filled(TXT_UNKNOWN_TEST, {name, where, test});
        return false;
    }
    // The operand's type has to be settled before it is stored and read: the get calls here and in
    // evaluate_value throw on a value of another type.
    if (!operand_fits(*t, operand)) {
        *error = filled(TXT_WRONG_OPERAND, {name, where, test, TEXTS[t->needs]});
        return false;
    }
    e->kind = t->kind;
    e->operand = operand;
    // Compiling the pattern now reports a bad one as a fault of the order, and the compiled form
    // serves each element when the test is nested.
    if (t->operand == OPERAND_REGEX) {
        try {
            e->pattern = std::regex(operand.get<std::string>(), std::regex::ECMAScript);
        } catch (const std::regex_error& x) {
            *error = filled(TXT_BAD_REGEX, {name, where, json_text(operand), x.what()});
            return false;
        }
    }
    // The prefix grows with each level: an inner key "/size" below "/disks" and any appears in
    // messages as "/disks any /size".
    if (t->operand == OPERAND_ORDER) return read_expectations(operand, name, where + " " + test + " ", &e->inner, error);
    return true;
}

// `within` prefixes the pointers in messages: the outer pointer and test of
// an any or all.
bool read_expectations(const Document& order, const std::string& name, const std::string& within,
                       std::vector<Expectation>* out, std::string* error) {
    for (const auto& item : order.items()) {
        const std::string& key = item.key();
        std::string where = within + key;
        Document::json_pointer at;
        try {
            // The constructor throws on a key that is neither empty nor starts with '/', and on a
            // bad '~' escape. The empty key is valid and points at the whole document, or inside
            // any and all at the element itself.
            at = Document::json_pointer(key);
        } catch (const std::exception& x) {
            *error = filled(TXT_NOT_POINTER, {name, where, pointer_reason(x)});
            return false;
        }
        const Document& tests = item.value();
        // A bare value such as {"/a": 5} is not taken as equals; tests must be named.
        if (!tests.is_object()) {
            *error = filled(TXT_NOT_TESTS, {name, where});
            return false;
        }
        if (tests.empty()) {
            *error = filled(TXT_NO_TEST, {name, where});
            return false;
        }
        // Several tests under one key become separate expectations with the same pointer, so each
        // passes or fails on its own.
        for (const auto& test : tests.items()) {
            Expectation e;
            e.pointer = key;
            e.at = at;
            if (!read_test(name, where, test.key(), test.value(), &e, error)) return false;
            out->push_back(e);
        }
    }
    return true;
}

// The defaults describe a test that does not hold.
struct Outcome {
    bool ok = false;
    bool missing = false;
    Document got;
    std::string shown;
};

Outcome found(bool ok, const Document& got) {
    Outcome o;
    o.ok = ok;
    o.got = got;
    o.shown = shown_value(got);
    return o;
}

// A value of another kind than the test reads: it does not hold.
Outcome wrong_kind(const Document& got, TextId note) {
    Outcome o = found(false, got);
    o.shown += std::string(" ") + TEXTS[note];
    return o;
}

Outcome evaluate(const Expectation& e, const Document& doc);

// How many elements of a list satisfy every inner expectation.
size_t elements_holding(const std::vector<Expectation>& inner, const Document& list) {
    // Inner pointers start at the element, not at the report. An element that lacks the value just
    // does not hold; the inner outcome's text is dropped, and only the count goes on.
    size_t held = 0;
    for (const Document& element : list) {
        bool all = true;
        for (const Expectation& x : inner) all = all && evaluate(x, element).ok;
        held += all;
    }
    return held;
}

Outcome evaluate_value(const Expectation& e, const Document& v) {
    switch (e.kind) {
        // Document keeps members in insertion order and compares them in that order. Converting
        // both sides to plain json sorts the names, so {"a":1,"b":2} equals {"b":2,"a":1}. The
        // order of list elements still counts.
        case TEST_EQUALS: return found(nlohmann::json(v) == nlohmann::json(e.operand), v);
        case TEST_MIN:
            if (!v.is_number()) return wrong_kind(v, TXT_NOT_A_NUMBER);
            // The bound itself passes, here and for max.
            return found(v.get<double>() >= e.operand.get<double>(), v);
        case TEST_MAX:
            if (!v.is_number()) return wrong_kind(v, TXT_NOT_A_NUMBER);
            return found(v.get<double>() <= e.operand.get<double>(), v);
        case TEST_CONTAINS:
            if (!v.is_string()) return wrong_kind(v, TXT_NOT_A_TEXT);
            return found(v.get<std::string>().find(e.operand.get<std::string>()) != std::string::npos, v);
        case TEST_MATCHES: {
            if (!v.is_string()) return wrong_kind(v, TXT_NOT_A_TEXT);
            bool hit = false;
            try {
                // A search, not a full match: the pattern may hit anywhere in the text unless it
                // has its own ^ and $.
                hit = std::regex_search(v.get<std::string>(), e.pattern);
            } catch (const std::regex_error&) {
                // too complex for the matcher on this text: it does not hold
            }
            return found(hit, v);
        }
        case TEST_COUNT:
        case TEST_MIN_COUNT: {
            if (!v.is_array()) return wrong_kind(v, TXT_NOT_A_LIST);
            uint64_t want = e.operand.get<uint64_t>();
            // The result's value is the element count instead of the list, and the shown text is
            // replaced to match.
            Outcome o = found(e.kind == TEST_COUNT ? v.size() == want : v.size() >= want, v.size());
            o.shown = filled(TXT_ELEMENTS, {std::to_string(v.size())});
            return o;
        }
        case TEST_ANY:
        case TEST_ALL: {
            if (!v.is_array()) return wrong_kind(v, TXT_NOT_A_LIST);
            size_t held = elements_holding(e.inner, v);
            // With 2 of 3 elements holding, any passes, all fails, and got is 2 for both. On an
            // empty list any fails and all passes, since 0 equals 0.
            Outcome o = found(e.kind == TEST_ANY ? held > 0 : held == v.size(), held);
            o.shown = filled(TXT_ELEMENTS_HOLD, {std::to_string(held), std::to_string(v.size())});
            return o;
        }
    }
    return Outcome();
}

Outcome evaluate(const Expectation& e, const Document& doc) {
    const Document* v = nullptr;
    try {
        // A null in the report counts as found, so it can be tested with equals; only a pointer
        // that leads nowhere is missing.
        if (doc.contains(e.at)) v = &doc.at(e.at);
    } catch (const std::exception&) {
        v = nullptr;  // a pointer that does not fit the document's shape
    }
    if (!v) {
        Outcome o;
        o.missing = true;
        o.shown = TEXTS[TXT_MISSING];
        return o;
    }
    return evaluate_value(e, *v);
}

}  // namespace

bool read_file(const std::string& path, size_t limit, std::string* bytes, std::string* error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = filled(TXT_CANNOT_READ, {path});
        return false;
    }
    bytes->clear();
    char block[65536];
    size_t n;
    bool larger = false;
    // Reading stops at the first block that passes the limit, so memory stays within the limit
    // plus one block however large the file is.
    while (!larger && (n = std::fread(block, 1, sizeof block, f)) > 0) {
        bytes->append(block, n);
        larger = bytes->size() > limit;
    }
    // The error flag must be read before fclose, after which the stream may not be used. A short
    // read alone does not tell an error from the end of the file.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (larger) {
        *error = filled(TXT_TOO_LARGE, {path, std::to_string(limit / BYTES_PER_MB)});
        return false;
    }
    if (failed) {
        *error = filled(TXT_CANNOT_READ, {path});
        return false;
    }
    return true;
}

bool parse_json(const std::string& bytes, const std::string& name, Document* out, std::string* error) {
    size_t at, line, column;
    // Checked ahead of the parser so that the message can give line and column of the bad byte.
    if (utf8_fault(bytes, &at)) {
        line_and_column(bytes, at, &line, &column);
        *error = filled(TXT_NOT_UTF8, {name, std::to_string(line), std::to_string(column)});
        return false;
    }
    // A name given twice in one object would lose one of its values unseen.
    std::vector<std::vector<std::string>> names;  // of each open object
    std::string twice;
    // The parser calls this as it goes. Each open object has its own list of names, so in
    // {"a":{"b":1},"b":2} the two b's do not clash. Returning true keeps every value; a repeated
    // name is only noted, and reported after parsing.
    auto note_names = [&](int, Document::parse_event_t event, Document& parsed) {
        if (event == Document::parse_event_t::object_start) names.emplace_back();
        if (event == Document::parse_event_t::object_end) names.pop_back();
        if (event == Document::parse_event_t::key) {
            std::vector<std::string>& seen = names.back();
            const std::string& key = parsed.get_ref<const std::string&>();
            if (std::find(seen.begin(), seen.end(), key) == seen.end())
                seen.push_back(key);
            else if (twice.empty())
                twice = key;
        }
        return true;
    };
    try {
        *out = Document::parse(bytes, note_names);
    } catch (const std::exception& x) {
        *error = filled(TXT_NOT_JSON, {name, reason(x)});
        // A syntax fault takes precedence over a repeated name, because the exception leaves
        // before `twice` is looked at.
        return false;
    }
    if (!twice.empty()) {
        *error = filled(TXT_NAME_TWICE, {name, twice});
        return false;
    }
    return true;
}

bool read_order(const Document& order, const std::string& name, std::vector<Expectation>* out, std::string* error) {
    // An order of {} is accepted and gives no expectations.
    out->clear();
    if (!order.is_object()) {
        *error = filled(TXT_ORDER_NOT_OBJECT, {name});
        return false;
    }
    return read_expectations(order, name, "", out, error);
}

std::vector<Result> check_order(const std::vector<Expectation>& order, const Document& report) {
    std::vector<Result> results;
    for (const Expectation& e : order) {
        Outcome o = evaluate(e, report);
        results.push_back({e.pointer, TEST_ROWS[e.kind].name, e.operand, o.got, o.shown, o.missing, o.ok});
    }
    return results;
}

// True for an empty list, so an order without expectations holds.
bool all_hold(const std::vector<Result>& results) {
    for (const Result& r : results)
        if (!r.ok) return false;
    return true;
}

std::string results_text(const std::vector<Result>& results) {
    std::string out;
    for (const Result& r : results) {
        out += TEXTS[r.ok ? TXT_OK : TXT_NG];
        // The expected value is shortened here; r.shown was made ready for display during
        // evaluation.
        out += " " + r.pointer + " " + r.test + " " + shown_value(r.expected) + " " + TEXTS[TXT_GOT] + " " +
               r.shown + "\n";
    }
    return out;
}

Document results_document(const std::vector<Result>& results) {
    Document doc = Document::object();
    doc["ok"] = all_hold(results);
    // "ok" is set before this reference is taken, and nothing is added to doc while it is in use,
    // since a new member could move the list.
    Document& list = add_array(doc, "results");
    for (const Result& r : results) {
        Document& item = add_object(list, nullptr);
        item["pointer"] = r.pointer;
        item["test"] = r.test;
        item["expected"] = r.expected;
        item["got"] = r.got;
        item["ok"] = r.ok;
        item["missing"] = r.missing;
    }
    return doc;
}

}  // namespace hwreport
