// make bench: every figure beside its peer's. Arguments: an optional filter
// (a part of the groups' names, e.g. "ansi") and BENCH_ROUNDS in the
// environment (5 when unset).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness.h"

int main(int argc, char** argv) {
  const char* rounds_text = std::getenv("BENCH_ROUNDS");
  const int rounds = rounds_text ? std::atoi(rounds_text) : 5;
  const std::string filter = argc > 1 ? argv[1] : "";
  if (rounds < 1) {
    std::fprintf(stderr, "BENCH_ROUNDS must be 1 or more\n");
    return 2;
  }
  return quelm::bench::RunAll(rounds, filter) ? 0 : 1;
}
