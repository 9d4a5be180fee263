// The whole-file check's look at expressions (checker.h): each is parsed by
// the evaluator's own parser and its tree checked as the evaluation would go
// through it.
#pragma once

#include <cstdint>

#include "../frontend/codestream.h"  // SYMBOL_TABLE_SIZE

// Records entered for a name the tokenizer refused: the refusal was logged,
// their later uses are not.
extern bool stand_in_record[SYMBOL_TABLE_SIZE];

void reset_expression_checks();

// Parses the expression that starts with `first` and checks its tree. False
// when it does not parse; a fault of the tree is logged, and the statement
// goes on from where the parse ended. *root is the tree's root (NO_NODE when
// the tree is faulty).
bool check_expression(uint64_t first, uint64_t* root = nullptr);

// The value of a node that holds it whatever the run: a number literal or a
// named constant, or either behind a sign.
bool known_value(uint64_t n, uint64_t* value, uint64_t* type);

// Whether the value of node n is fixed by the text (see the definition).
bool fixed_by_text(uint64_t n);
