#pragma once

#include <optional>
#include <span>
#include <string>

namespace sumlet {

// What the window program's own options ask of one run.
struct WindowOptions {
  std::optional<int> language;  // --lang: over the settings' language and the locale's
};

// Whether `words`, the arguments after the program's name, start the window: none at all, or
// options of the window, each once and with its value (which the window program checks).
bool IsWindowCommandLine(std::span<const std::string> words);

// The window's options among `words`, which may hold others (what Qt left of its own); an
// option without a value has an empty one. Throws UsageError for a bad value.
WindowOptions ReadWindowOptions(std::span<const std::string> words);

}  // namespace sumlet
