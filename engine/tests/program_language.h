#pragma once

// The language of the texts under test, set by the test and not by the machine's locale.

#include <gtest/gtest.h>

#include "engine/engine_texts.h"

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

// A test program that includes this asserts the Japanese texts, except where a test
// chooses another language with a ProgramLanguageScope.
class JapaneseTexts : public ::testing::Environment {
 public:
  void SetUp() override { texts::SetProgramLanguage(texts::kJapanese); }
};

inline ::testing::Environment* const kJapaneseTexts =
    ::testing::AddGlobalTestEnvironment(new JapaneseTexts);

}  // namespace sumlet::testing
