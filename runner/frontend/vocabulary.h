// The script language's fixed vocabulary: keywords, built-in names and named
// constants, with the values the evaluator gives the constants.
#pragma once

#include <cstdint>

#include "codestream.h"

// Named constants whose value is taken when evaluated (by the host).
constexpr uint64_t CONST_TRUE        = CODE_CONSTANT + 0x00;
constexpr uint64_t CONST_FALSE       = CODE_CONSTANT + 0x01;
constexpr uint64_t CONST_WID_DESKTOP = CODE_CONSTANT + 0x81;
constexpr uint64_t CONST_WINDOWS_DIR = CODE_CONSTANT + 0xB0;
constexpr uint64_t CONST_SYSTEM_DIR  = CODE_CONSTANT + 0xB1;
constexpr uint64_t CONST_CURRENT_DIR = CODE_CONSTANT + 0xB2;

// The code word of a keyword, built-in or named constant spelt `token`
// exactly, or 0 when it is none of them.
uint64_t vocabulary_code(const char* token);

// Value and type of the fixed named constant `code`. False for any other
// code word, including the four computed ones above (WID_DESKTOP and the
// three folders), whose values come from the host when evaluated.
bool constant_value(uint64_t code, uint64_t* value, uint64_t* type);

// Name of built-in n (0 to 24, in dispatch order), null for another n.
const char* builtin_name(uint64_t n);
