#pragma once

// The test process in a mount and network namespace of its own, with /run/systemd hidden and
// /tmp private: for desktops that would otherwise look for logind through a system bus this
// machine does not have, and whose X displays and sockets would meet other tests' servers.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace sumlet::testing {

// The namespaces while this lives; the original ones come back at its end (desktop_tests is
// single-threaded, as setns needs).
class PrivateNamespaces {
 public:
  PrivateNamespaces() {
    mount_ = open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
    net_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    if (mount_ < 0 || net_ < 0 || unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) {
      problem_ = "cannot make namespaces (it needs root)";
      return;
    }
    entered_ = true;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        (std::filesystem::exists("/run/systemd") &&
         mount("tmpfs", "/run/systemd", "tmpfs", 0, "mode=0755") != 0) ||
        mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0 ||
        mkdir("/tmp/.X11-unix", 01777) != 0 || chmod("/tmp/.X11-unix", 01777) != 0) {
      problem_ = "cannot hide /run/systemd or make a private /tmp";
    }
  }
  ~PrivateNamespaces() {
    if (entered_) {
      setns(mount_, CLONE_NEWNS);
      setns(net_, CLONE_NEWNET);
    }
    if (mount_ >= 0) close(mount_);
    if (net_ >= 0) close(net_);
  }
  PrivateNamespaces(const PrivateNamespaces&) = delete;
  PrivateNamespaces& operator=(const PrivateNamespaces&) = delete;

  const std::string& Problem() const { return problem_; }

 private:
  int mount_ = -1, net_ = -1;
  bool entered_ = false;
  std::string problem_;
};

}  // namespace sumlet::testing
