/*
 * Recognises and reads the window program's options through one table that pairs a name with the
 * function storing its value. Both public functions look words up there but differ in strictness:
 * the check refuses a strange or repeated name, while the reader passes over unknown words and
 * lets a later repeat overwrite the earlier value.
 */
#include "app/window_options.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "app/cli_support.h"

namespace sumlet {
namespace {

// The window's options, each with a value: a new one is a row here and a member of
// WindowOptions that the window program uses.
struct WindowOption {
  std::string_view name;
  void (*take)(const std::string& value, WindowOptions& options);
};

constexpr WindowOption kWindowOptions[] = {
    {"--lang", [](const std::string& value,
                  WindowOptions& options) { options.language = ParseLanguageOption(value); }},
};

const WindowOption* Option(std::string_view word) {
  const auto found =
      std::find_if(std::begin(kWindowOptions), std::end(kWindowOptions),
                   [word](const WindowOption& option) { return option.name == word; });
  return found == std::end(kWindowOptions) ? nullptr : found;
}

}  // namespace

bool IsWindowCommandLine(std::span<const std::string> words) {
  std::vector<const WindowOption*> given;
  // Name and value are stepped over together, so a value is never looked up as a name.
  for (std::size_t i = 0; i < words.size(); i += 2) {
    const WindowOption* option = Option(words[i]);
    if (option == nullptr || i + 1 == words.size() ||
        std::find(given.begin(), given.end(), option) != given.end()) {
      return false;
    }
    given.push_back(option);
  }
  return true;
}

WindowOptions ReadWindowOptions(std::span<const std::string> words) {
  WindowOptions options;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (const WindowOption* option = Option(words[i])) {
      // The ++i consumes the value, so it is not taken for an option next.
      option->take(i + 1 < words.size() ? words[++i] : std::string(), options);
    }
  }
  return options;
}

}  // namespace sumlet
