// The tree walk (tree_walk.cpp), internal to the evaluator.
#pragma once

#include <cstdint>

// The value of the tree at node `root` (an element's contents); its type
// is then expr_nodes[root].type. 1, or 0 after the failure was logged.
int walk_tree(uint64_t root, uint64_t* value);
