#pragma once

// The language of the window's texts under test, set by the test and not by the locale.

#include "base/texts.h"
#include "shell/ui_language.h"

namespace sumlet::testing {

// Makes `language` the program's, translations included, for one scope; then the one before.
class UiLanguageScope {
 public:
  explicit UiLanguageScope(int language) : before_(texts::ProgramLanguage()) {
    UseProgramLanguage(language);
  }
  ~UiLanguageScope() { UseProgramLanguage(before_); }
  UiLanguageScope(const UiLanguageScope&) = delete;
  UiLanguageScope& operator=(const UiLanguageScope&) = delete;

 private:
  int before_;
};

}  // namespace sumlet::testing
