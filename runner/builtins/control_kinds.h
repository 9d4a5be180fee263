// clkitem's control kinds, the values of the CTRL_ constants; any other value
// is "any". Without Windows, for the tools that write scripts too.
#pragma once

#include <cstdint>

// Control kinds, the values of the CTRL_ constants; any other value is "any".
constexpr uint64_t KIND_BUTTON = 0;
constexpr uint64_t KIND_LIST = 1;  // list boxes and combo boxes
constexpr uint64_t KIND_TAB = 2;
constexpr uint64_t KIND_MENU = 3;
constexpr uint64_t KIND_TREE = 4;
constexpr uint64_t KIND_LIST_VIEW = 5;
constexpr uint64_t KIND_TOOLBAR = 6;
constexpr uint64_t KIND_ANY = ~0ull;  // -1
