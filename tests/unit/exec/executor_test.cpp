// Runs that end by a stop request, and the stack left balanced by statements.
#include <cstring>

#include "exec/host.h"
#include "exec_fixture.h"

namespace {

uint32_t stored(const char* name) {
  uint32_t v;
  memcpy(&v, symbol_table[find_symbol(name)].storage, 4);
  return v;
}

TEST_F(Exec, StopEndsAnEndlessLoopWithExitValueZero) {
  for (const char* script : {"long i; while (TRUE) i++;", "long i; for (;;) i++;", "long i; for (;; i++) ;"}) {
    SetUp();
    loop_round_limit = 1000;
    StackValue v{9, 9};
    ASSERT_TRUE(run(script, &v)) << script;
    EXPECT_EQ(stack_top, 0u) << "a stopped run leaves no exit value";
    EXPECT_EQ(v.value, 0u);
    EXPECT_GE(stored("i"), 999u) << script;
    EXPECT_TRUE(log().empty());
  }
}

TEST_F(Exec, StopRequestedBeforeTheRunEndsItAtTheFirstCheck) {
  stop_requested = 1;
  StackValue v;
  ASSERT_TRUE(run("long x; x = 1; x = 2; exit 5;", &v));
  EXPECT_EQ(stored("x"), 1u);
  EXPECT_EQ(v.value, 0u);
}

TEST_F(Exec, TopLevelRunLeavesExactlyTheExitValue) {
  ASSERT_TRUE(tokenize("long i; string s; for (i = 0; i < 3000; i++) s = ltos(i) + ultos(i, 1); exit i;"));
  ASSERT_EQ(run_block(), 1);
  ASSERT_EQ(stack_top, 2u);
  EXPECT_EQ(value_stack[0], 3000u);
  EXPECT_EQ(run_depth, 0u);
}

TEST_F(Exec, ExitWithoutValueLeavesZeroAsUlong) {
  ASSERT_TRUE(tokenize("long x; x = 4; exit; x = 5;"));
  ASSERT_EQ(run_block(), 1);
  ASSERT_EQ(stack_top, 2u);
  EXPECT_EQ(value_stack[0], 0u);
  EXPECT_EQ(value_stack[1], TYPE_ULONG);
  EXPECT_EQ(stored("x"), 4u);
  EXPECT_EQ(stop_requested, 1u);
}

}  // namespace
