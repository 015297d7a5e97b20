#pragma once

// The text field program (text_field_app --commands) with its standard input kept open:
// "set TEXT" puts TEXT into the field, all selected.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "desktop_tests/child_process.h"

namespace sumlet::testing {

class CommandedField {
 public:
  CommandedField() = default;
  // Starts it holding `text`, all selected; what it prints goes to `log`.
  CommandedField(const std::vector<std::string>& env, const std::filesystem::path& log,
                 const std::string& text)
      : log_(log) {
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0) return;
    process_ = ChildProcess({TEXT_FIELD_APP, "--commands", text}, env, log, -1, input[0]);
    close(input[0]);
    input_ = input[1];
  }
  ~CommandedField() { Close(); }

  CommandedField(CommandedField&& other) noexcept
      : process_(std::move(other.process_)),
        log_(std::move(other.log_)),
        input_(std::exchange(other.input_, -1)) {}
  CommandedField& operator=(CommandedField&& other) noexcept {
    if (this != &other) {
      Close();
      process_ = std::move(other.process_);
      log_ = std::move(other.log_);
      input_ = std::exchange(other.input_, -1);
    }
    return *this;
  }

  bool Started() const { return input_ >= 0; }
  // What the field holds, as it last said.
  std::string Text() const { return LastFieldText(log_); }

  // Puts `text` into the field, all selected, and waits until the field says so.
  bool Set(const std::string& text) {
    const std::string command = "set " + text + "\n";
    if (write(input_, command.data(), command.size()) != static_cast<ssize_t>(command.size())) {
      return false;
    }
    return WaitUntil([&] { return Text() == text; });
  }

  void Kill() {
    process_.Kill();
    Close();
  }

 private:
  void Close() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }

  ChildProcess process_;
  std::filesystem::path log_;
  int input_ = -1;
};

}  // namespace sumlet::testing
