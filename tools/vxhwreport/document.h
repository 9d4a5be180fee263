// The report as a small tree of values, filled by the sections and written
// out as JSON or as the text report. Texts in it are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hwreport {

struct Node {
    enum Kind { OBJECT, ARRAY, TEXT, NUMBER, NONE };
    Kind kind = OBJECT;
    std::string key;    // the member's name when the parent is an object
    std::string value;  // TEXT: UTF-8; NUMBER: the number as written
    std::vector<Node> items;
};

Node& add_object(Node& parent, const char* key);
Node& add_array(Node& parent, const char* key);
void add_text(Node& parent, const char* key, const std::string& utf8);
void add_number(Node& parent, const char* key, uint64_t value);
void add_decimal(Node& parent, const char* key, double value, int digits);
void add_none(Node& parent, const char* key);

// One JSON document; every text escaped, so the output is always valid.
std::string json_document(const Node& root);

// The member of an object with that name, or null.
const Node* member(const Node& object, const char* key);

// One line of the text report for one item of a list section.
typedef std::string (*TextLineFn)(const Node& item);

// The text report of one section: its title, then one line per value, or
// for a list with a line function one line per item.
std::string text_section(const char* title, const Node& section, TextLineFn line);

}  // namespace hwreport
