#include "rules.h"

#include <cstring>

namespace devstat {

namespace {

constexpr char REGISTRY_MARK[] = "REG:";
constexpr size_t REGISTRY_MARK_LEN = sizeof REGISTRY_MARK - 1;

struct RootName {
    const char* name;
    RegistryRoot root;
};

// Tried in this order; the first whose whole name begins the path wins.
constexpr RootName ROOT_NAMES[] = {
    {"HKEY_CLASSES_ROOT", ROOT_CLASSES_ROOT},     {"HKEY_CURRENT_USER", ROOT_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", ROOT_LOCAL_MACHINE},   {"HKEY_USERS", ROOT_USERS},
    {"HKEY_CURRENT_CONFIG", ROOT_CURRENT_CONFIG},
};

// A to Z fold to a to z byte by byte, whatever the locale; no other byte folds.
char fold_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The length of the string at text, reading no more than max bytes.
size_t bounded_length(const char* text, size_t max) {
    size_t len = 0;
    while (len < max && text[len]) ++len;
    return len;
}

// True when text (zero-terminated) begins with prefix, case folded.
bool begins_with(const char* text, const char* prefix) {
    size_t len = std::strlen(prefix);
    return bounded_length(text, len) == len && ascii_prefix_equal(text, prefix, len);
}

}  // namespace

uint32_t status_word(bool status_read, uint32_t flags, uint32_t problem) {
    if (!status_read) return STATUS_PROBLEM;
    uint32_t word = 0;
    if ((flags & NODE_HAS_PROBLEM) && problem == PROBLEM_DISABLED)
        word = STATUS_DISABLED;
    else if (flags & (NODE_HAS_PROBLEM | NODE_PRIVATE_PROBLEM))
        word = STATUS_PROBLEM;
    word |= (flags & NODE_STARTED) ? STATUS_STARTED : STATUS_NOT_STARTED;
    return word;
}

bool ascii_prefix_equal(const char* text, const char* prefix, size_t prefix_len) {
    for (size_t i = 0; i < prefix_len; ++i)
        if (fold_ascii(text[i]) != fold_ascii(prefix[i])) return false;
    return true;
}

bool hardware_ids_match(const char* list, size_t size, const char* identifier) {
    if (!list) return false;
    size_t id_len = std::strlen(identifier);
    size_t pos = 0;
    while (pos < size) {
        const char* entry = list + pos;
        size_t entry_len = bounded_length(entry, size - pos);
        if (entry_len == 0) break;  // the empty string that ends the list
        if (entry_len >= id_len && ascii_prefix_equal(entry, identifier, id_len)) return true;
        pos += entry_len + 1;
    }
    return false;
}

const char* registry_form_text(const char* identifier) {
    return begins_with(identifier, REGISTRY_MARK) ? identifier + REGISTRY_MARK_LEN : nullptr;
}

bool parse_registry_path(const char* text, RegistryPath* path) {
    for (const RootName& root : ROOT_NAMES) {
        if (!begins_with(text, root.name)) continue;
        const char* rest = text + std::strlen(root.name);
        path->root = root.root;
        // The separator is skipped unseen, but never the terminating zero.
        path->key_path = *rest ? rest + 1 : rest;
        return true;
    }
    return false;
}

}  // namespace devstat
