#include "app/cli_support.h"

#include <array>
#include <charconv>

namespace sumlet {

bool isOption(const std::string& word) {
  if (word.size() < 2 || word[0] != '-') return false;
  const char next = word[1];
  return !((next >= '0' && next <= '9') || next == '.');
}

std::string formatNumber(double value) {
  std::array<char, 64> buffer;
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

}  // namespace sumlet
