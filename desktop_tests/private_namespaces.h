#pragma once

// The test process in a mount and network namespace of its own, with /run/systemd hidden and
// /tmp private: for desktops that would otherwise look for logind through a system bus this
// machine does not have, and whose X displays and sockets would meet other tests' servers.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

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
    // A build tree or working folder in /tmp (a clean clone there, say) stays where it is in
    // the private /tmp: the tests run their programs from it.
    std::vector<std::pair<std::string, int>> kept;
    for (const std::string& path : {ExecutableFolder(), CurrentFolder()}) {
      const std::string top = TopOfTmp(path);
      if (top.empty() ||
          std::any_of(kept.begin(), kept.end(), [&](const auto& k) { return k.first == top; }))
        continue;
      const int fd = open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (fd >= 0) kept.emplace_back(top, fd);
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        (std::filesystem::exists("/run/systemd") &&
         mount("tmpfs", "/run/systemd", "tmpfs", 0, "mode=0755") != 0) ||
        mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0 ||
        mkdir("/tmp/.X11-unix", 01777) != 0 || chmod("/tmp/.X11-unix", 01777) != 0) {
      problem_ = "cannot hide /run/systemd or make a private /tmp";
    }
    for (const auto& [top, fd] : kept) {
      const std::string from = "/proc/self/fd/" + std::to_string(fd);
      if (problem_.empty() &&
          (mkdir(top.c_str(), 0700) != 0 ||
           mount(from.c_str(), top.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)) {
        problem_ = "cannot keep " + top + " in the private /tmp";
      }
      close(fd);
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
  static std::string ExecutableFolder() {
    std::error_code error;
    return std::filesystem::canonical("/proc/self/exe", error).parent_path().string();
  }
  static std::string CurrentFolder() {
    std::error_code error;
    return std::filesystem::current_path(error).string();
  }
  // "/tmp/NAME" for a path below it, else "".
  static std::string TopOfTmp(const std::string& path) {
    if (path.rfind("/tmp/", 0) != 0) return "";
    const std::size_t end = path.find('/', 5);
    return path.substr(0, end);
  }

  int mount_ = -1, net_ = -1;
  bool entered_ = false;
  std::string problem_;
};

}  // namespace sumlet::testing
