// SPDX-License-Identifier: MIT
// The long differential run of the software extended type against the x87 unit: random operands aimed
// at the hard cases (exponents near each other with gaps around 64, subnormal operands and results,
// overflow, all-ones and single-bit significands, zeros, infinities and NaNs) through + - x /, the
// comparisons, and the narrowing to double, float and int64, compared bit for bit. Prints the count of
// each operation, its mismatches (the first few in hex) and its rate.
//
//   softextended_run [millions per operation, default 100] [seed]
//
// Only where long double is the x87 format.
#include "support/soft_extended_check.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef GRIDINTERP_LONG_DOUBLE_IS_X87

int main(int argc, char **argv) {
  const double millions = argc > 1 ? std::atof(argv[1]) : 100;
  const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  const long count = static_cast<long>(millions * 1e6);
  soft_check::Operands operands(seed);
  long total = 0, mismatches = 0;
  auto report = [&](const char *what, long done, long bad, double seconds) {
    std::printf("%-12s %12ld operations %8ld mismatches  %6.1f s\n", what, done, bad, seconds);
    std::fflush(stdout);
    total += done;
    mismatches += bad;
  };
  auto note = [](long &bad, const std::string &mismatch) {
    if (!mismatch.empty() && ++bad <= 5)
      std::printf("  mismatch: %s\n", mismatch.c_str());
  };
  for (soft_check::Op op :
       {soft_check::Op::Add, soft_check::Op::Sub, soft_check::Op::Mul, soft_check::Op::Div}) {
    const auto start = std::chrono::steady_clock::now();
    long bad = 0;
    for (long i = 0; i < count; ++i) {
      soft_check::Bits a, b;
      operands.Pair(op, a, b);
      note(bad, soft_check::CompareOp(op, a, b));
      if (i % 16 == 0)
        note(bad, soft_check::CompareComparisons(a, b));
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    report((std::string("x ") + soft_check::Name(op) + " y").c_str(), count + (count + 15) / 16, bad,
           seconds.count());
  }
  const auto start = std::chrono::steady_clock::now();
  long bad = 0;
  for (long i = 0; i < count; ++i)
    note(bad, soft_check::CompareNarrowing(operands.Narrowable()));
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  report("narrowing", count, bad, seconds.count());
  std::printf("all          %12ld operations %8ld mismatches\n", total, mismatches);
  return mismatches == 0 ? 0 : 1;
}

#else

int main() {
  std::puts("softextended_run: long double is not the x87 format here, nothing to compare with");
  return 0;
}

#endif
