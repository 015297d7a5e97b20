#pragma once

// Locales in charsets the system may not have generated, compiled for one test.

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <system_error>

extern char** environ;

namespace sumlet::testing {

// A locale compiled with localedef into a temporary folder of its own; a child process
// finds it with LOCPATH set to Folder(). Made() is false where localedef or the locale's sources
// are missing, and the test then skips.
class GeneratedLocale {
 public:
  GeneratedLocale(const std::string& source, const std::string& charset)
      : name_(source + "." + charset) {
    std::string pattern = (std::filesystem::temp_directory_path() / "sumlet-locale-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    const std::string target = folder_ + "/" + name_;
    const char* argv[] = {"localedef", "--no-archive",  "-c",           "-i",   source.c_str(),
                          "-f",        charset.c_str(), target.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "localedef", &actions, nullptr, const_cast<char**>(argv), environ) ==
        0) {
      waitpid(pid, nullptr, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    // localedef also ends with 1 for mere warnings; what counts is the category written.
    std::error_code error;
    made_ = std::filesystem::exists(target + "/LC_NUMERIC", error);
  }

  ~GeneratedLocale() {
    std::error_code error;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
  }

  GeneratedLocale(const GeneratedLocale&) = delete;
  GeneratedLocale& operator=(const GeneratedLocale&) = delete;

  bool Made() const { return made_; }
  const std::string& Folder() const { return folder_; }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  std::string folder_;
  bool made_ = false;
};

}  // namespace sumlet::testing
