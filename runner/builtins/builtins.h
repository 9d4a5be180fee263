// The built-in handlers, by the source file of their group. Each takes the
// argument count, pops its arguments with pop_args, pushes exactly one result
// and returns 1; on failure it has logged and returns 0 without a result.
#pragma once

#include <cstdint>

// files_media.cpp
int builtin_ltos(uint64_t count);
int builtin_ultos(uint64_t count);
