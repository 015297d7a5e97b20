#pragma once

// The base of the tests on one of Debian's whole desktops (GnomeSession, SwaySession), run as
// a session of the test's own in private namespaces, with a folder for its files and logs.

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "desktop_tests/child_process.h"
#include "desktop_tests/private_namespaces.h"

namespace sumlet::testing {

template <typename Session>
class PrivateDesktopTest : public ::testing::Test {
 protected:
  // Starts the session in a folder named after `folderName`; skips the test where the
  // desktop's programs are missing.
  void StartSession(const char* folderName) {
    if (const std::string missing = Session::Missing(); !missing.empty()) {
      GTEST_SKIP() << missing << " is missing (Debian " << Session::kPackages << ")";
    }
    namespaces_ = std::make_unique<PrivateNamespaces>();
    ASSERT_EQ(namespaces_->Problem(), "");
    folder_ = std::make_unique<TempFolder>(folderName);
    root_ = folder_->path();
    session_ = std::make_unique<Session>(root_);
    ASSERT_TRUE(session_->Ready()) << session_->Problem();
  }

  // Ends the session once the test has ended what it started in it; prints `logs`, files of
  // the folder, when the test failed.
  void EndSession(std::initializer_list<const char*> logs) {
    session_.reset();
    if (!root_.empty() && HasFailure()) PrintLogs(root_, logs);
    folder_.reset();
    namespaces_.reset();
  }

  // Lines of the program's standard error that contain `text`.
  int LogLines(const std::string& text) { return Occurrences(root_ / "sumlet.log", text); }

  std::unique_ptr<PrivateNamespaces> namespaces_;
  std::unique_ptr<TempFolder> folder_;
  std::filesystem::path root_;
  std::unique_ptr<Session> session_;
};

}  // namespace sumlet::testing
