// The script language's fixed vocabulary: keywords, built-in names and named
// constants, with the values the evaluator gives the constants.
#pragma once

#include <cstdint>

#include "codestream.h"

// Named constants whose value is taken when evaluated (by the host).
constexpr uint64_t CONST_TRUE = CODE_CONSTANT + 0x00;
constexpr uint64_t CONST_FALSE = CODE_CONSTANT + 0x01;
constexpr uint64_t CONST_WID_DESKTOP = CODE_CONSTANT + 0x81;
constexpr uint64_t CONST_WINDOWS_DIR = CODE_CONSTANT + 0xB0;
constexpr uint64_t CONST_SYSTEM_DIR = CODE_CONSTANT + 0xB1;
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

// The kinds of vocabulary word, for tools that list the language's words
// (the editor grammars are generated from them).
enum VocabularyKind {
    VOCAB_TYPE,         // boolean long ulong string
    VOCAB_STATEMENT,    // if else for while break continue exit
    VOCAB_BUILTIN,      // the built-in functions, in dispatch order
    VOCAB_CONSTANT,     // the named constants other than the virtual keys
    VOCAB_VIRTUAL_KEY,  // VK_...
};

// Calls visit(name, kind, code, context) once for every word of the
// vocabulary, table by table, in table order.
void visit_vocabulary(void (*visit)(const char* name, VocabularyKind kind, uint64_t code, void* context),
                      void* context);
