// Benchmarks of the interpreter core (not a test):
//   exec_bench tokenize PASSES   comment removal and tokenizing of a script
//                                near the code-word limit, PASSES times
//   exec_bench loop ROUNDS       a script loop of ROUNDS rounds whose body
//                                does arithmetic, an array store and a string
//                                concatenation
// Each prints what it measured; bench/run adds instruction counts.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codestream.h"
#include "executor.h"
#include "testhost.h"
#include "tokenizer.h"
#include "valuestack.h"

using Clock = std::chrono::steady_clock;

static double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Declarations and then statements of 11 code words each, with a comment on
// every line, up to just below the limit of code words.
static std::string large_script() {
  std::string s = "long x, y, a[16];\n";  // 11 words
  size_t words = 11;
  while (words + 11 <= CODE_WORDS_MAX) {
    s += "x = a[y] + 1 * 2; // arithmetic\n";
    words += 11;
  }
  return s;
}

static std::string loop_script(long rounds) {
  return "long i, a[100];\n"
         "string s, t;\n"
         "t = \"abc\";\n"
         "for (i = 0; i < " + std::to_string(rounds) + "; i++) {\n"
         "  a[i % 100] = i * 3 + 7;\n"
         "  s = t + \"x\";\n"
         "}\n"
         "exit a[99];\n";
}

static bool prepare(const std::string& script, std::vector<char>* text) {
  reset_front_end();
  reset_executor();
  testhost_reset();
  text->assign(script.begin(), script.end());
  set_script_text(text->data(), text->size());
  current_line = 1;
  return strip_comments() && tokenize_script();
}

static int bench_tokenize(long passes) {
  std::string script = large_script();
  std::vector<char> text;
  Clock::time_point start = Clock::now();
  for (long i = 0; i < passes; i++) {
    if (!prepare(script, &text)) {
      fprintf(stderr, "the script does not tokenize\n");
      return 1;
    }
  }
  double t = seconds_since(start);
  printf("tokenize: %lu code words, %zu bytes, %ld passes, %.3f ms a pass\n",
         (unsigned long)code_count, script.size(), passes, t * 1000 / passes);
  return 0;
}

static int bench_loop(long rounds) {
  std::vector<char> text;
  if (!prepare(loop_script(rounds), &text)) {
    fprintf(stderr, "the script does not tokenize\n");
    return 1;
  }
  Clock::time_point start = Clock::now();
  StackValue exit_value;
  if (!run_block() || !pop_value(&exit_value)) {
    fprintf(stderr, "the run failed\n");
    return 1;
  }
  double t = seconds_since(start);
  printf("loop: %ld rounds, %.3f s, %.1f ns a round, exit=%lu\n", rounds, t, t * 1e9 / rounds,
         (unsigned long)exit_value.value);
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: exec_bench tokenize PASSES | loop ROUNDS\n");
    return 2;
  }
  long n = strtol(argv[2], nullptr, 10);
  if (strcmp(argv[1], "tokenize") == 0) return bench_tokenize(n);
  if (strcmp(argv[1], "loop") == 0) return bench_loop(n);
  return 2;
}
