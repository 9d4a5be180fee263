// The report as one JSON value (nlohmann/json, members in the order they
// were added), filled by the sections and written out as JSON or as the text
// report. Texts in it are UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace hwreport {

typedef nlohmann::ordered_json Document;

// Each adds a member named key to an object, or with a null key an item to
// an array.
Document& add_object(Document& parent, const char* key);
Document& add_array(Document& parent, const char* key);
void add_text(Document& parent, const char* key, const std::string& utf8);
void add_number(Document& parent, const char* key, uint64_t value);
// A number with at most `digits` decimals.
void add_decimal(Document& parent, const char* key, double value, int digits);
void add_none(Document& parent, const char* key);

// Compact JSON text of a value, UTF-8; what is no UTF-8 becomes U+FFFD.
std::string json_text(const Document& value);

// The whole document, indented, ending in a line feed.
std::string json_document(const Document& root);

// One line of the text report for one item of a list section.
typedef std::string (*TextLineFn)(const Document& item);

// The text report of one section: its title, then one line per value, or
// for a list with a line function one line per item.
std::string text_section(const char* title, const Document& section, TextLineFn line);

}  // namespace hwreport
