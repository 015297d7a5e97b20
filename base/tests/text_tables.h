#pragma once

// Checks a shipped table of texts through the function that reads it.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "base/texts.h"

namespace sumlet::testing {

// The placeholders "%1" … "%9" that a pattern holds.
inline std::set<char> Placeholders(std::string_view pattern) {
  std::set<char> found;
  for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] == '%' && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      found.insert(pattern[i + 1]);
    }
  }
  return found;
}

// Every text of Key (each value up to Key::kCount) is there in every language, and takes the
// same arguments as its English: a column or a row left out reads as an empty text.
template <typename Key>
void ExpectEveryTextInEveryLanguage(const std::function<std::string(Key, int)>& text) {
  for (std::size_t row = 0; row < static_cast<std::size_t>(Key::kCount); ++row) {
    const Key key = static_cast<Key>(row);
    const std::string english = text(key, texts::kEnglish);
    for (std::size_t language = 0; language < texts::kLanguageCount; ++language) {
      const std::string said = text(key, static_cast<int>(language));
      const std::string where =
          "text " + std::to_string(row) + " in " + std::string(texts::kLanguageCodes[language]);
      EXPECT_FALSE(said.empty()) << where;
      EXPECT_EQ(Placeholders(said), Placeholders(english)) << where << ": " << said;
    }
  }
}

}  // namespace sumlet::testing
