// The expression evaluator: reads one expression from the code stream into
// a tree of nodes (expression_tree.h), then walks the tree or runs the flat
// program kept for its place, giving the (value, type) pair of the result.
#pragma once

#include <cstdint>

#include "expression_tree.h"

// Each reads the expression that starts with `first` (already read by the
// caller) and gives back the word that ended it with push_back; 1 on
// success, 0 after the failure was logged.
//
// read_expression only parses it (the reader steps over it so);
// push_expression_value leaves its value as one pair on the ValueStack (an
// exit value); expression_value gives its value without putting it there.
int read_expression(uint64_t first);
// read_expression logging nothing and noting nothing (a read ahead).
int read_expression_silently(uint64_t first);
int push_expression_value(uint64_t first);
struct StackValue;
int expression_value(uint64_t first, StackValue* out);

// Whether the evaluator keeps each parse for the next visit of the same
// place in the code stream (the default), and the executor compiles loops.
// Cleared, every expression is parsed again on every visit and every loop
// read word by word: the reference the fuzzer and tests compare with.
extern bool keep_parsed_expressions;

// For the loops the executor keeps compiled. keep_expression parses the
// expression that starts with `first`, read just before code_pos, when no
// parse of it is kept (logging no failure), and keeps it: true when a kept
// parse is there, named *start, with the cursor where the parse left it.
// cursor_after_kept moves the cursor where the parse of `start` left it.
bool keep_expression(uint64_t first, uint32_t* start);
// Whether the program of kept parse `start` can neither fail nor change
// anything, so that a run whose value is not used can be left out.
bool kept_expression_pure(uint32_t start);
void cursor_after_kept(uint32_t start);
// Whether the program of kept parse `start` is a fixed value other than 0.
bool kept_expression_true(uint32_t start);
