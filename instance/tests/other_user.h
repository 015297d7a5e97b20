#pragma once

// Another local user, for real: a child process that gives up root for a user id of its own
// (what `setpriv --reuid --regid --clear-groups` does), so that file ownership, folder
// permissions and the peer credentials of a socket are the kernel's, not a mock's.

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <optional>

namespace sumlet::testing {

inline bool RunningAsRoot() {
  return ::geteuid() == 0;
}

// A user and group id that no account on this machine has.
inline uid_t UnusedUserId() {
  for (uid_t id = 23456;; ++id) {
    if (::getpwuid(id) == nullptr && ::getgrgid(id) == nullptr) return id;
  }
}

// Runs `body` in a child process as user and group `id`; the child's exit status is what
// `body` returns (127 when it could not change user). Only root can do this.
class OtherUserProcess {
 public:
  OtherUserProcess(uid_t id, const std::function<int()>& body) {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setresgid(id, id, id) != 0 ||
          ::setresuid(id, id, id) != 0) {
        ::_exit(127);
      }
      ::_exit(body());
    }
  }
  ~OtherUserProcess() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  OtherUserProcess(const OtherUserProcess&) = delete;
  OtherUserProcess& operator=(const OtherUserProcess&) = delete;

  bool Started() const { return pid_ > 0; }

  // The exit status, or -1 when the child did not exit normally.
  int Wait() { return *Reap(0); }

  // The exit status once the child has ended; nullopt while it runs.
  std::optional<int> TryWait() { return Reap(WNOHANG); }

 private:
  std::optional<int> Reap(int flags) {
    if (waited_) return status_;
    int status = 0;
    pid_t ended;
    while ((ended = ::waitpid(pid_, &status, flags)) < 0 && errno == EINTR) {
    }
    if (ended == 0) return std::nullopt;
    waited_ = true;
    status_ = ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
  }

  pid_t pid_ = -1;
  bool waited_ = false;
  int status_ = -1;
};

}  // namespace sumlet::testing
