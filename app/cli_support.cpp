#include "app/cli_support.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace sumlet {

bool isOption(const std::string& word) {
  if (word.size() < 2 || word[0] != '-') return false;
  const char next = word[1];
  return !((next >= '0' && next <= '9') || next == '.');
}

ScannedWords scanWords(std::span<const std::string> words, std::string_view command,
                       std::span<const std::string_view> flags,
                       std::span<const std::string_view> valued) {
  auto among = [](std::span<const std::string_view> names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  ScannedWords scanned;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (optionsEnded || !isOption(word)) {
      scanned.positional.push_back(word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (word == "-h" || word == "--help") {
      scanned.help = true;
    } else if (among(flags, word)) {
      scanned.options.push_back({word, ""});
    } else {
      const std::size_t equals = word.find('=');
      const std::string name = word.substr(0, equals);
      if (among(flags, name)) throw UsageError{"option " + name + " takes no value"};
      if (!among(valued, name)) {
        throw UsageError{"unknown option '" + name + "' for " + std::string(command)};
      }
      if (equals != std::string::npos) {
        scanned.options.push_back({name, word.substr(equals + 1)});
      } else if (i + 1 < words.size()) {
        scanned.options.push_back({name, words[++i]});
      } else {
        throw UsageError{"option " + name + " needs a value"};
      }
    }
  }
  return scanned;
}

std::string formatNumber(double value) {
  std::array<char, 64> buffer;
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

}  // namespace sumlet
