// The order check: an order, a JSON object whose keys are JSON pointers
// into a report document and whose values are tests, held against a report.
// Plain C++ with no system calls, so that it is tested natively as well.
#pragma once

#include <cstddef>
#include <regex>
#include <string>
#include <vector>

#include "document.h"

namespace hwreport {

const size_t ORDER_MAX_BYTES = 1024 * 1024;
const size_t REPORT_MAX_BYTES = 64 * 1024 * 1024;

enum TestKind { TEST_EQUALS, TEST_MIN, TEST_MAX, TEST_CONTAINS, TEST_MATCHES, TEST_COUNT, TEST_MIN_COUNT, TEST_ANY, TEST_ALL };

// One test of one pointer; an order key with several tests gives one each.
struct Expectation {
    std::string pointer;  // as the order writes it
    Document::json_pointer at;
    TestKind kind;
    Document operand;                // the test's value as written
    std::regex pattern;              // matches
    std::vector<Expectation> inner;  // any, all: pointers into each element
};

struct Result {
    std::string pointer;
    std::string test;   // the test's name
    Document expected;  // its value
    Document got;       // the value found; a count for count, min_count (the
                        // elements), any and all (the elements that hold)
    std::string shown;  // got as the text line shows it
    bool missing;       // the report has nothing at the pointer
    bool ok;
};

// The bytes of a file of at most `limit` bytes; false with the message.
bool read_file(const std::string& path, size_t limit, std::string* bytes, std::string* error);

// A JSON text in UTF-8 as a document; false with a message that names the
// file (`name`) and the line and column of the fault.
bool parse_json(const std::string& bytes, const std::string& name, Document* out, std::string* error);

// The expectations of an order, in its order; false with the message of the
// first fault.
bool read_order(const Document& order, const std::string& name, std::vector<Expectation>* out, std::string* error);

std::vector<Result> check_order(const std::vector<Expectation>& order, const Document& report);
bool all_hold(const std::vector<Result>& results);

// One line per result: OK or NG, the pointer, the test, the value found.
std::string results_text(const std::vector<Result>& results);
// {"ok": ..., "results": [{"pointer", "test", "expected", "got", "ok", "missing"}]}
Document results_document(const std::vector<Result>& results);

}  // namespace hwreport
