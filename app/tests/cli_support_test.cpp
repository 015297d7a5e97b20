#include "app/cli_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace sumlet {
namespace {

// Every number option and argument reads its word the same way; each type keeps its range.
TEST(ParseNumberWordTest, AcceptsTheWholeWordAsANumberOfItsType) {
  const struct {
    const char* word;
    std::optional<double> real;
    std::optional<int> integer;
    std::optional<std::uint32_t> count;
  } rows[] = {
      {"0", 0.0, 0, 0u},
      {"42", 42.0, 42, 42u},
      {"-7", -7.0, -7, std::nullopt},
      {"1.5", 1.5, std::nullopt, std::nullopt},
      {".5", 0.5, std::nullopt, std::nullopt},
      {"2.", 2.0, std::nullopt, std::nullopt},
      {"1e3", 1000.0, std::nullopt, std::nullopt},
      {"2147483647", 2147483647.0, 2147483647, 2147483647u},
      {"-2147483648", -2147483648.0, -2147483647 - 1, std::nullopt},
      {"2147483648", 2147483648.0, std::nullopt, 2147483648u},
      {"4294967296", 4294967296.0, std::nullopt, std::nullopt},
      // Not a number, or not all of the word.
      {"", std::nullopt, std::nullopt, std::nullopt},
      {"+1", std::nullopt, std::nullopt, std::nullopt},
      {" 1", std::nullopt, std::nullopt, std::nullopt},
      {"1 ", std::nullopt, std::nullopt, std::nullopt},
      {"1,5", std::nullopt, std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt, std::nullopt},
      {"9600baud", std::nullopt, std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt, std::nullopt},
      // Beyond a double, and the words for what is no finite number.
      {"1e999", std::nullopt, std::nullopt, std::nullopt},
      {"inf", std::nullopt, std::nullopt, std::nullopt},
      {"-infinity", std::nullopt, std::nullopt, std::nullopt},
      {"nan", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ParseNumberWord<double>(row.word), row.real) << "'" << row.word << "'";
    EXPECT_EQ(ParseNumberWord<int>(row.word), row.integer) << "'" << row.word << "'";
    EXPECT_EQ(ParseNumberWord<std::uint32_t>(row.word), row.count) << "'" << row.word << "'";
  }
}

}  // namespace
}  // namespace sumlet
