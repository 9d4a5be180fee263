// The expression parser (expression_parser.cpp).
#pragma once

#include <cstdint>

#include "evaluator.h"  // ExprNode, expr_nodes

// Parses the expression that starts with `first` into expr_nodes; on success
// *root is the tree's root and the word that ended the expression has been
// given back. 0 after the failure was logged.
int parse_expression(uint64_t first, int64_t* root);
