// The decisions of GetDeviceStatus that need no Windows: the status word made
// from a device node's flags, the match of an identifier against a hardware-ID
// list, and the reading of the registry form. Kept apart from the system calls
// so that they are tested natively as well.
#pragma once

#include <cstddef>
#include <cstdint>

namespace devstat {

// Status word bits (the same values as DEVSTAT_* in devstat.h).
constexpr uint32_t STATUS_DISABLED = 0x01;
constexpr uint32_t STATUS_PROBLEM = 0x02;
constexpr uint32_t STATUS_STARTED = 0x10;
constexpr uint32_t STATUS_NOT_STARTED = 0x20;

// What the configuration manager reports for a device node.
constexpr uint32_t NODE_STARTED = 0x00000008;          // DN_STARTED
constexpr uint32_t NODE_HAS_PROBLEM = 0x00000400;      // DN_HAS_PROBLEM
constexpr uint32_t NODE_PRIVATE_PROBLEM = 0x00008000;  // DN_PRIVATE_PROBLEM
constexpr uint32_t PROBLEM_DISABLED = 22;              // CM_PROB_DISABLED

// The word for a device; status_read is false when its status could not be
// read (the word is then STATUS_PROBLEM alone).
uint32_t status_word(bool status_read, uint32_t flags, uint32_t problem);

// True when the first prefix_len bytes of text equal prefix with ASCII A to Z
// folded to a to z; text must hold at least prefix_len bytes.
bool ascii_prefix_equal(const char* text, const char* prefix, size_t prefix_len);

// True when one string of the hardware-ID list (zero-terminated strings ended
// by an empty one) begins with identifier. Only the first size bytes of list
// are read, whether or not the list is properly terminated within them.
bool hardware_ids_match(const char* list, size_t size, const char* identifier);

// The registry form: "REG:" followed by a root name, one separator character
// and a key path.
enum RegistryRoot {
    ROOT_CLASSES_ROOT,
    ROOT_CURRENT_USER,
    ROOT_LOCAL_MACHINE,
    ROOT_USERS,
    ROOT_CURRENT_CONFIG,
};

struct RegistryPath {
    RegistryRoot root;
    const char* key_path;  // points into the identifier; "" for the root itself
};

// The text after "REG:" (in any case) when identifier has the registry form,
// nullptr when it does not.
const char* registry_form_text(const char* identifier);

// Reads the text after "REG:". Root names are tried in table order, each over
// its full length and in any case. A root name with nothing after it, or with
// only the separator, stands for the root key itself. False when no root name
// matches.
bool parse_registry_path(const char* text, RegistryPath* path);

}  // namespace devstat
