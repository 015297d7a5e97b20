/*
 * Compares ParseDecimalRun with strtold on chosen and random digit runs, then checks which runs
 * raise EConvertError and which merely round.
 */
#include "engine/decimal_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "base/errors.h"

namespace sumlet {
namespace {

// strtold rounds correctly to the nearest extended value; the run must give the same bits.
void ExpectAsStrtold(const std::string& run) {
  const long double expected = std::strtold(run.c_str(), nullptr);
  const long double value = ParseDecimalRun(run);
  EXPECT_EQ(value, expected) << run;
}

TEST(DecimalRunTest, RoundsLikeStrtold) {
  // 18446744073709551615 is the largest 64-bit integer; two more needs a 65th bit and has to be
  // rounded.
  for (const char* run :
       {"0", "7", "12.5", "0.1", "3.14159265358979", "9999999999999999999", "18446744073709551615",
        "18446744073709551617", "123456789.987654321", "1.0000000000000000001",
        "0.000000000000000000000000001", "0.0000000000000000000000000001",
        "0.3333333333333333333333333333", "5.", ".5", "000000000000000000000000000012.25"}) {
    ExpectAsStrtold(run);
  }
  std::mt19937_64 random(20261215);
  for (int i = 0; i < 20000; ++i) {
    std::string run;
    const int length = 1 + static_cast<int>(random() % 30);
    for (int d = 0; d < length; ++d) run += static_cast<char>('0' + random() % 10);
    // The point may land at either end, so runs such as ".5" and "5." occur as well.
    run.insert(random() % (run.size() + 1), ".");
    ExpectAsStrtold(run);
  }
}

TEST(DecimalRunTest, LonePointAndFaults) {
  EXPECT_EQ(ParseDecimalRun("."), 0.0L);
  EXPECT_THROW(ParseDecimalRun("1.2.3"), EConvertError);
  EXPECT_THROW(ParseDecimalRun(".."), EConvertError);
  // Too large even for the extended range, which ends near 1.19e4932.
  EXPECT_THROW(ParseDecimalRun(std::string(5000, '9')), EConvertError);
  // Underflow is no fault: it rounds.
  EXPECT_EQ(ParseDecimalRun("0." + std::string(6000, '0') + "1"), 0.0L);
}

}  // namespace
}  // namespace sumlet
