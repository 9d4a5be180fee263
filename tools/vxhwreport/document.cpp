/*
 * Builds the report as a JSON tree and renders it either as JSON or as indented text. What is
 * added goes through add_value, which makes an object member or a list item depending on the key.
 * The text form starts in text_section and recurses between text_members and text_list, which
 * append to one string and hand the indent down. Nulls become words only in the text; in the JSON
 * they stay null.
 */
#include "document.h"

#include <cmath>
#include <cstring>

#include "texts.h"

namespace hwreport {

namespace {

const int INDENT = 2;

// Values that the hardware does not give have a word of their own where
// "not given" would mislead.
struct NullWord {
    const char* key;
    TextId word;
};
const NullWord NULL_WORDS[] = {
    {"clock_mhz", TXT_NOT_MEASURED},
};

// A member that already exists is overwritten. The reference returned points into the parent's own
// storage, and adding another child to that parent may move it, so finish with one child before
// adding the next.
Document& add_value(Document& parent, const char* key, Document value) {
    if (!key) {
        parent.push_back(std::move(value));
        return parent.back();
    }
    Document& member = parent[key];
    member = std::move(value);
    return member;
}

// The library's default handler throws on a string that is not UTF-8; with replace the rest of the
// value is still written. An indent of -1 puts everything on one line.
std::string dumped(const Document& value, int indent) {
    return value.dump(indent, ' ', false, Document::error_handler_t::replace);
}

// A member's name as a person reads it: product_name is "product name".
std::string label(const std::string& key) {
    std::string s = key;
    for (char& c : s)
        if (c == '_') c = ' ';
    return s;
}

const char* null_word(const std::string& key) {
    for (const NullWord& w : NULL_WORDS)
        if (key == w.key) return TEXTS[w.word];
    return TEXTS[TXT_NO_VALUE];
}

// Control bytes would move the console's cursor: they are shown as '?'.
std::string shown(const Document& v, const std::string& key) {
    if (v.is_null()) return null_word(key);
    std::string s = v.is_string() ? v.get<std::string>() : dumped(v, -1);
    // Without the unsigned cast, the bytes of characters beyond ASCII would be negative where char
    // is signed, pass the test for < 0x20 and turn into '?'.
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return s;
}

// True for a list that fits on its label's line. An empty list does not count, so that
// text_members hands it to text_list, which writes the no-items line.
bool is_flat_list(const Document& v) {
    if (!v.is_array() || v.empty()) return false;
    for (const Document& item : v)
        if (!item.is_primitive()) return false;
    return true;
}

void text_line(std::string& out, int indent, const std::string& text) {
    out.append(static_cast<size_t>(indent), ' ');
    out += text;
    out += '\n';
}

void text_members(std::string& out, const Document& n, int indent, const char* first_prefix);

void text_list(std::string& out, const Document& list, int indent) {
    if (list.empty()) {
        text_line(out, indent, TEXTS[TXT_NO_ITEMS]);
        return;
    }
    for (const Document& item : list) {
        if (item.is_primitive())
            text_line(out, indent, "- " + shown(item, std::string()));
        else
            text_members(out, item, indent, "- ");
    }
}

// The members of an object; with first_prefix the object is a list item and
// its first line carries the prefix, the others line up after it.
void text_members(std::string& out, const Document& n, int indent, const char* first_prefix) {
    std::string prefix = first_prefix ? first_prefix : "";
    // With indent 2 and prefix "- ", inner is 4: the first member starts at column 2 behind the
    // dash, later ones at 4, and nested values at 6.
    int inner = indent + static_cast<int>(prefix.size());
    bool first = true;
    for (const auto& m : n.items()) {
        int at = first ? indent : inner;
        std::string lead = first ? prefix : std::string();
        first = false;
        const Document& v = m.value();
        if (v.is_primitive()) {
            text_line(out, at, lead + label(m.key()) + ": " + shown(v, m.key()));
        } else if (is_flat_list(v)) {
            std::string values;
            for (const Document& item : v) values += (values.empty() ? "" : ", ") + shown(item, m.key());
            text_line(out, at, lead + label(m.key()) + ": " + values);
        } else if (v.is_array()) {
            text_line(out, at, lead + label(m.key()) + ":");
            text_list(out, v, inner + INDENT);
        } else {
            text_line(out, at, lead + label(m.key()) + ":");
            text_members(out, v, inner + INDENT, nullptr);
        }
    }
    // An empty object in a list still gets its bare prefix line, so the number of dashes matches
    // the number of items.
    if (first && first_prefix) text_line(out, indent, prefix);
}

}  // namespace

Document& add_object(Document& parent, const char* key) {
    return add_value(parent, key, Document::object());
}
Document& add_array(Document& parent, const char* key) {
    return add_value(parent, key, Document::array());
}

void add_text(Document& parent, const char* key, const std::string& utf8) {
    add_value(parent, key, utf8);
}

void add_number(Document& parent, const char* key, uint64_t value) {
    add_value(parent, key, value);
}

void add_decimal(Document& parent, const char* key, double value, int digits) {
    // For 3.14159 and 2 digits: scale 100, 314.159 rounds to 314, and 3.14 is stored.
    double scale = std::pow(10.0, digits);
    add_value(parent, key, std::round(value * scale) / scale);
}

void add_none(Document& parent, const char* key) {
    add_value(parent, key, nullptr);
}

std::string json_text(const Document& value) {
    return dumped(value, -1);
}

std::string json_document(const Document& root) {
    return dumped(root, INDENT) + "\n";
}

std::string text_section(const char* title, const Document& section, TextLineFn line) {
    std::string out;
    out += "== ";
    out += title;
    out += " ==\n";
    // An empty list skips the line function and goes to text_list for its no-items line.
    if (section.is_array() && line && !section.empty()) {
        for (const Document& item : section) text_line(out, INDENT, line(item));
    } else if (section.is_array())
        text_list(out, section, INDENT);
    else
        text_members(out, section, INDENT, nullptr);
    out += '\n';
    return out;
}

}  // namespace hwreport
