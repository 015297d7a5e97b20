#pragma once

// The language of the texts under test, set by the test and not by the machine's locale.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/texts.h"

namespace sumlet::testing {

// Sets the program's language for one scope and returns to the one before.
class ProgramLanguageScope {
 public:
  explicit ProgramLanguageScope(int language) : before_(texts::ProgramLanguage()) {
    texts::SetProgramLanguage(language);
  }
  ~ProgramLanguageScope() { texts::SetProgramLanguage(before_); }
  ProgramLanguageScope(const ProgramLanguageScope&) = delete;
  ProgramLanguageScope& operator=(const ProgramLanguageScope&) = delete;

 private:
  int before_;
};

// A text that a step gives, and what it reads in each language.
struct LanguageRow {
  const char* what;
  std::function<std::string()> step;
  std::string japanese;
  std::string english;
};

// Takes each row's text in Japanese, English, Japanese, English (back and forth, so that
// nothing keeps the first language it saw) through `said`, and checks it.
inline void ExpectEachLanguage(
    const std::vector<LanguageRow>& rows,
    const std::function<std::string(const std::function<std::string()>&)>& said =
        [](const std::function<std::string()>& step) { return step(); }) {
  for (const int language :
       {texts::kJapanese, texts::kEnglish, texts::kJapanese, texts::kEnglish}) {
    ProgramLanguageScope scope(language);
    for (const LanguageRow& row : rows) {
      EXPECT_EQ(said(row.step), language == texts::kJapanese ? row.japanese : row.english)
          << row.what << " in " << language;
    }
  }
}

// A test program that includes this asserts the Japanese texts, except where a test
// chooses another language with a ProgramLanguageScope.
class JapaneseTexts : public ::testing::Environment {
 public:
  void SetUp() override { texts::SetProgramLanguage(texts::kJapanese); }
};

inline ::testing::Environment* const kJapaneseTexts =
    ::testing::AddGlobalTestEnvironment(new JapaneseTexts);

}  // namespace sumlet::testing
