#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sumlet {

// Exit statuses of every sumlet command line.
inline constexpr int kCliOk = 0;
inline constexpr int kCliItemFailed = 1;
inline constexpr int kCliUsageError = 2;

// Thrown while reading the arguments; nothing has been printed to the output yet.
struct UsageError {
  std::string reason;
};

// The words of a command line, options taken apart from the arguments.
struct ScannedWords {
  struct Option {
    std::string name;   // "--set"
    std::string value;  // empty for a flag
  };
  std::vector<std::string> positional;
  std::vector<Option> options;  // in the order given
  bool help = false;            // -h or --help
};

// Splits words into options and arguments. "--" ends the options; a valued option takes
// "--opt VALUE" or "--opt=VALUE"; a flag takes no value. Anything else that looks like an
// option is a UsageError naming `command`.
ScannedWords scanWords(std::span<const std::string> words, std::string_view command,
                       std::span<const std::string_view> flags,
                       std::span<const std::string_view> valued);

// Whether a word is an option. A leading minus before a digit or a point is a negative
// number, not an option; "-" alone is no option either.
bool isOption(const std::string& word);

// The shortest text that reads back to the same double, locale-independent ("7", "0.3",
// "1e+300").
std::string formatNumber(double value);

}  // namespace sumlet
