#pragma once

// A real window over a temporary folder of its own, for the window's tests.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/main_window.h"
#include "shell/pad_view.h"
#include "shell/storage/tests/temp_folder.h"

namespace sumlet::testing {

// A window over a folder of its own, with the error report collected.
class WindowTest : public ::testing::Test {
 protected:
  TForm1& Start(const std::string& settings = "") {
    if (!settings.empty()) WriteFile(folder_ / "sumlet.ini", settings);
    return StartIn(folder_);
  }
  TForm1& StartIn(std::optional<std::filesystem::path> folder, const std::string& problem = "") {
    form_ = std::make_unique<TForm1>(folder, problem);
    form_->SetErrorSink([this](const std::string& text) { errors_.push_back(text); });
    form_->SetUnwritablePageAsker([this](const std::string& why) {
      asked_.push_back(why);
      return saveElsewhere_;
    });
    form_->SetTrayCheck([this] { return tray_; });
    form_->FormCreate();
    QApplication::setActiveWindow(form_.get());
    View()->setFocus();
    return *form_;
  }
  PadView* View() { return form_->View(); }
  template <class T>
  T* Find(const char* name) {
    T* found = form_->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  void Type(const QString& text) { QTest::keyClicks(View(), text); }
  void Enter(Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(View(), Qt::Key_Return, modifiers);
  }

  TempFolder temp_{"sumlet-window"};
  std::filesystem::path folder_ = temp_.path();
  std::unique_ptr<TForm1> form_;  // ends before its folder goes
  std::vector<std::string> errors_;
  std::vector<std::string> asked_;                      // closes that could not write the page
  std::optional<std::filesystem::path> saveElsewhere_;  // their answer: stay without a file
  bool tray_ = true;                                    // a notification area holds the tray icon
};

}  // namespace sumlet::testing
