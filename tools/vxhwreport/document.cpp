#include "document.h"

#include <cstdio>

#include "texts.h"

namespace hwreport {

namespace {

Node& add_node(Node& parent, Node::Kind kind, const char* key) {
    parent.items.emplace_back();
    Node& n = parent.items.back();
    n.kind = kind;
    if (key) n.key = key;
    return n;
}

bool is_scalar(const Node& n) {
    return n.kind != Node::OBJECT && n.kind != Node::ARRAY;
}

void json_string(std::string& out, const std::string& text) {
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", c);
                    out += esc;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

void json_value(std::string& out, const Node& n, int depth);

void json_newline(std::string& out, int depth) {
    out += '\n';
    out.append(static_cast<size_t>(depth) * 2, ' ');
}

void json_container(std::string& out, const Node& n, int depth) {
    bool object = n.kind == Node::OBJECT;
    out += object ? '{' : '[';
    // A list of plain values stays on one line.
    bool flat = !object;
    for (const Node& item : n.items) flat = flat && is_scalar(item);
    for (size_t i = 0; i < n.items.size(); ++i) {
        if (i) out += flat ? ", " : ",";
        if (!flat) json_newline(out, depth + 1);
        if (object) {
            json_string(out, n.items[i].key);
            out += ": ";
        }
        json_value(out, n.items[i], depth + 1);
    }
    if (!flat && !n.items.empty()) json_newline(out, depth);
    out += object ? '}' : ']';
}

void json_value(std::string& out, const Node& n, int depth) {
    switch (n.kind) {
        case Node::OBJECT:
        case Node::ARRAY: json_container(out, n, depth); break;
        case Node::TEXT: json_string(out, n.value); break;
        case Node::NUMBER: out += n.value; break;
        case Node::NONE: out += "null"; break;
    }
}

// A member's name as a person reads it: product_name is "product name".
std::string label(const std::string& key) {
    std::string s = key;
    for (char& c : s)
        if (c == '_') c = ' ';
    return s;
}

// Control bytes would move the console's cursor: they are shown as '?'.
std::string shown(const Node& n) {
    if (n.kind == Node::NONE) return TEXTS[TXT_NO_VALUE];
    std::string s = n.value;
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return s;
}

void text_line(std::string& out, int indent, const std::string& text) {
    out.append(static_cast<size_t>(indent), ' ');
    out += text;
    out += '\n';
}

void text_members(std::string& out, const Node& n, int indent, const char* first_prefix);

void text_list(std::string& out, const Node& list, int indent) {
    if (list.items.empty()) {
        text_line(out, indent, TEXTS[TXT_NO_ITEMS]);
        return;
    }
    for (const Node& item : list.items) {
        if (is_scalar(item))
            text_line(out, indent, "- " + shown(item));
        else
            text_members(out, item, indent, "- ");
    }
}

// The members of an object; with first_prefix the object is a list item and
// its first line carries the prefix, the others line up after it.
void text_members(std::string& out, const Node& n, int indent, const char* first_prefix) {
    std::string prefix = first_prefix ? first_prefix : "";
    int inner = indent + static_cast<int>(prefix.size());
    bool first = true;
    for (const Node& m : n.items) {
        int at = first ? indent : inner;
        std::string lead = first ? prefix : std::string();
        first = false;
        if (is_scalar(m)) {
            text_line(out, at, lead + label(m.key) + ": " + shown(m));
            continue;
        }
        bool flat = m.kind == Node::ARRAY && !m.items.empty();
        for (const Node& item : m.items) flat = flat && is_scalar(item);
        if (flat) {
            std::string values;
            for (const Node& item : m.items) values += (values.empty() ? "" : ", ") + shown(item);
            text_line(out, at, lead + label(m.key) + ": " + values);
        } else if (m.kind == Node::ARRAY) {
            text_line(out, at, lead + label(m.key) + ":");
            text_list(out, m, inner + 2);
        } else {
            text_line(out, at, lead + label(m.key) + ":");
            text_members(out, m, inner + 2, nullptr);
        }
    }
    if (first && first_prefix) text_line(out, indent, prefix);
}

}  // namespace

Node& add_object(Node& parent, const char* key) {
    return add_node(parent, Node::OBJECT, key);
}
Node& add_array(Node& parent, const char* key) {
    return add_node(parent, Node::ARRAY, key);
}

void add_text(Node& parent, const char* key, const std::string& utf8) {
    add_node(parent, Node::TEXT, key).value = utf8;
}

void add_number(Node& parent, const char* key, uint64_t value) {
    add_node(parent, Node::NUMBER, key).value = std::to_string(value);
}

void add_decimal(Node& parent, const char* key, double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    add_node(parent, Node::NUMBER, key).value = text;
}

void add_none(Node& parent, const char* key) {
    add_node(parent, Node::NONE, key);
}

std::string json_document(const Node& root) {
    std::string out;
    json_value(out, root, 0);
    out += '\n';
    return out;
}

const Node* member(const Node& object, const char* key) {
    for (const Node& m : object.items)
        if (m.key == key) return &m;
    return nullptr;
}

std::string text_section(const char* title, const Node& section, TextLineFn line) {
    std::string out;
    out += "== ";
    out += title;
    out += " ==\n";
    if (section.kind == Node::ARRAY && line && !section.items.empty()) {
        for (const Node& item : section.items) text_line(out, 2, line(item));
    } else if (section.kind == Node::ARRAY)
        text_list(out, section, 2);
    else
        text_members(out, section, 2, nullptr);
    out += '\n';
    return out;
}

}  // namespace hwreport
