// libFuzzer target over the whole interpreter core: arbitrary bytes are a
// script that is stripped of comments, tokenized and run. Every input starts
// from empty stores; loops are bounded by a round count that requests a stop,
// so an endless loop ends the way the stop command ends it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codestream.h"
#include "executor.h"
#include "script.h"
#include "testhost.h"

constexpr uint64_t FUZZ_LOOP_ROUNDS = 2000;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  reset_front_end();
  reset_executor();
  testhost_reset();
  loop_round_limit = FUZZ_LOOP_ROUNDS;
  // An exact-size copy, so that a read past the text is caught.
  std::vector<char> text(data, data + size);
  int32_t exit_value;
  run_script_text(text.data(), text.size(), &exit_value);
  return 0;
}
