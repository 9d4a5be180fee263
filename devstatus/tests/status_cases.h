// Every combination of the node flags that decide the status word, with each
// kind of problem number, and the word it must give. Shared by the native
// tests of the rule and the in-process test of the library's call site.
#pragma once

#include <cstdint>

namespace devstat_cases {

constexpr uint32_t STARTED = 0x8;     // DN_STARTED
constexpr uint32_t HAS = 0x400;       // DN_HAS_PROBLEM
constexpr uint32_t PRIVATE = 0x8000;  // DN_PRIVATE_PROBLEM
constexpr uint32_t DISABLED = 22;     // CM_PROB_DISABLED
constexpr uint32_t OTHER = 28;        // CM_PROB_FAILED_INSTALL, any problem but 22

struct StatusCase {
    uint32_t flags;
    uint32_t problem;
    uint32_t word;
};

constexpr StatusCase STATUS_CASES[] = {
    {0, 0, 0x20},
    {STARTED, 0, 0x10},
    {HAS, 0, 0x22},
    {HAS | STARTED, 0, 0x12},
    {PRIVATE, 0, 0x22},
    {PRIVATE | STARTED, 0, 0x12},
    {HAS | PRIVATE, 0, 0x22},
    {HAS | PRIVATE | STARTED, 0, 0x12},

    {0, DISABLED, 0x20},
    {STARTED, DISABLED, 0x10},
    {HAS, DISABLED, 0x21},
    {HAS | STARTED, DISABLED, 0x11},
    {PRIVATE, DISABLED, 0x22},  // disabled only counts with DN_HAS_PROBLEM
    {PRIVATE | STARTED, DISABLED, 0x12},
    {HAS | PRIVATE, DISABLED, 0x21},
    {HAS | PRIVATE | STARTED, DISABLED, 0x11},

    {0, OTHER, 0x20},
    {STARTED, OTHER, 0x10},
    {HAS, OTHER, 0x22},
    {HAS | STARTED, OTHER, 0x12},
    {PRIVATE, OTHER, 0x22},
    {PRIVATE | STARTED, OTHER, 0x12},
    {HAS | PRIVATE, OTHER, 0x22},
    {HAS | PRIVATE | STARTED, OTHER, 0x12},
};

// Every other flag bit: none of them may change the word.
constexpr uint32_t UNRELATED_FLAGS = ~(STARTED | HAS | PRIVATE);

// The word of a device whose status cannot be read.
constexpr uint32_t UNREADABLE_WORD = 0x02;

}  // namespace devstat_cases
