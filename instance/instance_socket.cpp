#include "instance/instance_socket.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sumlet {

std::string InstanceServerName() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (runtime != nullptr && *runtime != '\0' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode))
    return std::string(runtime) + "/sumlet.sock";
  return "sumlet-" + std::to_string(::getuid());
}

std::string LocalSocketPath(const std::string& name) {
  if (name.starts_with('/')) return name;
  const char* tmp = std::getenv("TMPDIR");
  char resolved[PATH_MAX];
  // QDir::tempPath() is the canonical path: symbolic links resolved, empty when missing.
  const bool found = ::realpath(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", resolved);
  return std::string(found ? resolved : "") + '/' + name;
}

bool SendInstanceRequest(const std::string& path, std::string_view request) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A hung copy with a full backlog would block connect() for good; on Linux the send
  // timeout bounds a local connect too.
  const timeval timeout{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  bool sent = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  while (sent && !request.empty()) {
    // MSG_NOSIGNAL: a copy that ends meanwhile must not kill the sender with SIGPIPE.
    const ssize_t n = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    sent = n > 0;
    if (sent) request.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
  return sent;
}

}  // namespace sumlet
