// Writing what the inspector found (report.h).
#include "report.h"

#include <nlohmann/json.hpp>

#include "literal_fit.h"
#include "texts.h"

namespace spy {

namespace {

const char INDENT[] = "  ";
const char LINE_END[] = "\r\n";

// Windows converts between code pages only by way of UTF-16, so there are two steps, each called
// once for the size and once for the data. Lengths are passed explicitly, so no terminator is
// counted and the strings come out at their exact size.
std::string convert(const std::string& ansi, UINT to) {
    // MultiByteToWideChar rejects a length of zero, so an empty text returns before the calls.
    if (ansi.empty()) return ansi;
    int chars = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring wide(chars, L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &wide[0], chars);
    // The last two arguments must be null when the target is UTF-8. For other code pages, a
    // character the target lacks becomes that page's default character.
    int bytes = WideCharToMultiByte(to, 0, wide.data(), chars, nullptr, 0, nullptr, nullptr);
    std::string out(bytes, '\0');
    WideCharToMultiByte(to, 0, wide.data(), chars, &out[0], bytes, nullptr, nullptr);
    return out;
}

uint64_t handle_number(HWND window) {
    // Going through uintptr_t keeps the number unsigned when a 32-bit handle is widened to 64
    // bits.
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(window));
}

// A text shown as the script would write it, so that quotes, backslashes and
// line breaks are visible.
std::string shown(const std::string& text) {
    return literal_of(text);
}

const char* state_words(bool visible, bool enabled) {
    if (visible) return enabled ? "visible enabled" : "visible disabled";
    return enabled ? "hidden enabled" : "hidden disabled";
}

// --- text ---------------------------------------------------------------------------

struct TextOut {
    // Collects the whole report in the ANSI code page. text_report converts it once at the end, so
    // whatever is appended here must not be converted already.
    std::string out;
    void line(int depth, const std::string& text) {
        for (int i = 0; i < depth; i++) out += INDENT;
        out += text;
        out += LINE_END;
    }
    void script(int depth, const std::string& script) {
        if (!script.empty()) line(depth, script);
    }
    void notes(int depth, const std::vector<std::string>& notes) {
        for (const std::string& n : notes) line(depth, "note: " + n);
    }
    void items(int depth, const char* label, const std::vector<Item>& items) {
        for (const Item& item : items) {
            std::string head = std::string(label) + " " + shown(item.text);
            // Occurrences count from 1, and 0 stands for none. A second match might read: item
            // "Open" occurrence 2.
            if (item.occurrence != NO_OCCURRENCE)
                head += format(" occurrence %llu", static_cast<unsigned long long>(item.occurrence));
            line(depth, head);
            // The script line goes one level below the item it reaches, and is left out when it is
            // empty.
            script(depth + 1, item.script);
        }
    }
    // The index refers to w.controls, and the recursion follows the children indices set by
    // inspect_window. Each control has a single parent, so it is printed once, indented one step
    // deeper than that parent.
    void control(const Window& w, int index, int depth) {
        const Control& c = w.controls[index];
        // The handle is cast to unsigned long long so that the format fits both 32-bit and 64-bit
        // builds.
        std::string head = format("control %#llx %s id %d ", static_cast<unsigned long long>(handle_number(c.handle)),
                                  c.class_name.c_str(), c.id);
        head += shown(c.text) + " " + state_words(c.visible, c.enabled);
        if (c.kind_name) head += std::string(" ") + c.kind_name;
        if (c.occurrence != NO_OCCURRENCE)
            head += format(" occurrence %llu", static_cast<unsigned long long>(c.occurrence));
        line(depth, head);
        script(depth + 1, c.script);
        notes(depth + 1, c.notes);
        items(depth + 1, "item", c.items);
        for (int child : c.children) control(w, child, depth + 1);
    }
    void window(const Window& w) {
        line(0, format("window %#llx ", static_cast<unsigned long long>(handle_number(w.handle))) + shown(w.title) +
                    " class " + shown(w.class_name));
        // bits is 0 when the process could not be opened; there is then no image name to print,
        // only the process id.
        line(1, w.bits ? format("process %lu %s %d-bit", w.pid, w.image.c_str(), w.bits)
                       : format("process %lu (cannot be opened)", w.pid));
        line(1, format("rect %ld,%ld,%ld,%ld ", w.rect.left, w.rect.top, w.rect.right, w.rect.bottom) +
                    state_words(w.visible, w.enabled));
        script(1, w.script);
        notes(1, w.notes);
        items(1, "menu", w.menu);
        // Only the roots start here; the other controls are reached through their parents, and
        // starting from w.controls would print nested ones twice.
        for (int root : w.roots) control(w, root, 1);
    }
};

// --- JSON ---------------------------------------------------------------------------

nlohmann::json text_or_null(const std::string& ansi) {
    // Used for script lines, where null says that no line reaches the thing. Titles, texts and
    // class names go through utf8_text directly and stay "" when empty.
    return ansi.empty() ? nlohmann::json(nullptr) : nlohmann::json(utf8_text(ansi));
}

nlohmann::json notes_json(const std::vector<std::string>& notes) {
    // A default json value is null, so the array type is set explicitly to make an empty list come
    // out as [].
    nlohmann::json out = nlohmann::json::array();
    for (const std::string& n : notes) out.push_back(utf8_text(n));
    return out;
}

nlohmann::json items_json(const std::vector<Item>& items) {
    nlohmann::json out = nlohmann::json::array();
    for (const Item& item : items) {
        nlohmann::json j;
        j["text"] = utf8_text(item.text);
        // The internal 0 is turned into null, so a consumer of the JSON need not know the
        // sentinel.
        j["occurrence"] = item.occurrence == NO_OCCURRENCE ? nlohmann::json(nullptr) : nlohmann::json(item.occurrence);
        j["script"] = text_or_null(item.script);
        out.push_back(j);
    }
    return out;
}

nlohmann::json control_json(const Window& w, int index) {
    const Control& c = w.controls[index];
    nlohmann::json j;
    // The handle is a plain number here, written in decimal, while the text report shows the same
    // value in hexadecimal.
    j["handle"] = handle_number(c.handle);
    j["class"] = utf8_text(c.class_name);
    // Texts are given in full and without script escaping, unlike the text report, which shows
    // them as literals; the JSON writer does its own escaping.
    j["text"] = utf8_text(c.text);
    j["id"] = c.id;
    j["visible"] = c.visible;
    j["enabled"] = c.enabled;
    j["kind"] = c.kind_name ? nlohmann::json(c.kind_name) : nlohmann::json(nullptr);
    j["occurrence"] = c.occurrence == NO_OCCURRENCE ? nlohmann::json(nullptr) : nlohmann::json(c.occurrence);
    j["items"] = items_json(c.items);
    j["script"] = text_or_null(c.script);
    j["notes"] = notes_json(c.notes);
    nlohmann::json children = nlohmann::json::array();
    // Children are nested as whole objects, so the indices used inside Window never appear in the
    // output.
    for (int child : c.children) children.push_back(control_json(w, child));
    j["children"] = children;
    return j;
}

nlohmann::json window_json(const Window& w) {
    // nlohmann::json keeps object keys sorted, so the order of these assignments does not decide
    // the order in the document.
    nlohmann::json j;
    j["handle"] = handle_number(w.handle);
    j["title"] = utf8_text(w.title);
    j["class"] = utf8_text(w.class_name);
    j["pid"] = w.pid;
    j["image"] = utf8_text(w.image);
    j["bits"] = w.bits ? nlohmann::json(w.bits) : nlohmann::json(nullptr);  // null: the process could not be opened
    // A braced list of plain numbers becomes a JSON array, here in the order left, top, right,
    // bottom.
    j["rect"] = {w.rect.left, w.rect.top, w.rect.right, w.rect.bottom};
    j["visible"] = w.visible;
    j["enabled"] = w.enabled;
    j["script"] = text_or_null(w.script);
    j["notes"] = notes_json(w.notes);
    j["menu"] = items_json(w.menu);
    nlohmann::json children = nlohmann::json::array();
    for (int root : w.roots) children.push_back(control_json(w, root));
    j["children"] = children;
    return j;
}

}  // namespace

std::string console_text(const std::string& ansi) {
    UINT console = GetConsoleOutputCP();
    // When both code pages are equal the bytes are returned untouched. With ANSI page 932 and a
    // console on 437, the text is converted, and characters that 437 lacks are replaced.
    return console == 0 || console == GetACP() ? ansi : convert(ansi, console);
}

std::string utf8_text(const std::string& ansi) {
    return convert(ansi, CP_UTF8);
}

std::string text_report(const std::vector<Window>& windows) {
    TextOut t;
    for (const Window& w : windows) t.window(w);
    // Converting the finished report in one call also covers the notes and script lines, which
    // were added in the ANSI code page.
    return console_text(t.out);
}

std::string json_report(const std::vector<Window>& windows) {
    nlohmann::json doc;
    // Set as an array first, so that a search without results still gives "windows": [] rather
    // than null.
    doc["windows"] = nlohmann::json::array();
    for (const Window& w : windows) doc["windows"].push_back(window_json(w));
    // Texts come converted from the code page, so they are valid UTF-8; should
    // one not be, it is replaced rather than failing the whole document.
    return doc.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace spy
