#include "instance/instance_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "instance/instance_texts.h"

namespace sumlet {
namespace {

constexpr std::size_t kLongestRequest = std::max(kShowRequest.size(), kToggleRequest.size());
// How long an accept that found no free descriptor waits before it tries again.
constexpr std::chrono::milliseconds kAcceptRetry{100};
// How often a client tries again to reach a copy whose backlog is full.
constexpr std::chrono::milliseconds kConnectRetry{20};
// epoll data of the listening socket; connections count from 1.
constexpr std::uint64_t kListenerId = 0;

std::string Reason(int error) {
  return std::strerror(error);
}

std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string Parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Fills `address` with `path`; false when the path does not fit, terminating zero included.
bool SocketAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// The effective user of the process at the other end: the one that connected, or the one
// that listened.
bool PeerIsUs(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
         peer.uid == ::geteuid();
}

std::optional<InstanceRequest> RequestOf(std::string_view bytes) {
  if (bytes == kShowRequest) return InstanceRequest::kShow;
  if (bytes == kToggleRequest) return InstanceRequest::kToggle;
  return std::nullopt;
}

}  // namespace

std::string InstanceDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  // A runtime folder inherited from another user (sudo keeps the variable) is not ours to
  // write into: the copy of its owner would then find a folder that it may not use.
  if (runtime != nullptr && runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) &&
      st.st_uid == ::geteuid()) {
    return WithoutTrailingSlashes(runtime) + "/sumlet";
  }
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp != nullptr && tmp[0] == '/' ? WithoutTrailingSlashes(tmp) : "/tmp";
  return (base == "/" ? "" : base) + "/sumlet-" + std::to_string(::geteuid());
}

void CheckInstanceDirectory(const std::string& directory, bool create) {
  const uid_t self = ::geteuid();
  const std::string parent = Parent(directory);
  struct stat st;
  if (::stat(parent.c_str(), &st) != 0) {
    throw InstanceError(InstanceMessage(InstanceText::kPathReason, {parent, Reason(errno)}));
  }
  // Whoever may rename entries in the parent could swap our folder for one of their own
  // after it has been checked.
  if (st.st_uid != self && st.st_uid != 0) {
    throw InstanceError(
        InstanceMessage(InstanceText::kParentOwnedByOther, {parent, std::to_string(st.st_uid)}));
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX)) {
    throw InstanceError(
        InstanceMessage(InstanceText::kParentOthersMayRename, {parent, Octal(st.st_mode)}));
  }

  bool made = false;
  if (create) {
    if (::mkdir(directory.c_str(), 0700) == 0) {
      made = true;
    } else if (errno != EEXIST) {
      throw InstanceError(
          InstanceMessage(InstanceText::kCannotCreateFolder, {directory, Reason(errno)}));
    }
  }
  if (::lstat(directory.c_str(), &st) != 0) {
    throw InstanceError(InstanceMessage(InstanceText::kPathReason, {directory, Reason(errno)}));
  }
  if (S_ISLNK(st.st_mode)) {
    throw InstanceError(InstanceMessage(InstanceText::kIsSymbolicLink, {directory}));
  }
  if (!S_ISDIR(st.st_mode)) {
    throw InstanceError(InstanceMessage(InstanceText::kNotAFolder, {directory}));
  }
  if (st.st_uid != self) {
    throw InstanceError(
        InstanceMessage(InstanceText::kFolderOwnedByOther, {directory, std::to_string(st.st_uid)}));
  }
  // A umask may have taken bits away from the folder just made; nobody else can have used
  // it yet, so it may be set right.
  if (made && (st.st_mode & 07777) != 0700) {
    if (::chmod(directory.c_str(), 0700) != 0) {
      throw InstanceError(
          InstanceMessage(InstanceText::kCannotSetMode, {directory, Reason(errno)}));
    }
    st.st_mode = (st.st_mode & ~07777) | 0700;
  }
  if ((st.st_mode & 07777) != 0700) {
    throw InstanceError(
        InstanceMessage(InstanceText::kFolderOpenToOthers, {directory, Octal(st.st_mode)}));
  }
}

InstanceReply SendInstanceRequest(const std::string& directory, std::string_view request,
                                  std::chrono::steady_clock::time_point deadline) {
  using Clock = std::chrono::steady_clock;
  try {
    CheckInstanceDirectory(directory, false);
  } catch (const InstanceError&) {
    return InstanceReply::kNoCopy;
  }
  sockaddr_un address;
  if (!SocketAddress(InstanceSocketPath(directory), address)) return InstanceReply::kNoCopy;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return InstanceReply::kNoCopy;
  const struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // A blocking connect to a stopped copy with a full backlog waits for good (or for the send
  // time-out, on every try); a non-blocking one fails at once and is tried again.
  while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return InstanceReply::kNoCopy;
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return InstanceReply::kNoAnswer;
    std::this_thread::sleep_for(std::min<Clock::duration>(kConnectRetry, left));
  }
  if (!PeerIsUs(fd)) return InstanceReply::kNoCopy;
  while (!request.empty()) {
    // MSG_NOSIGNAL: a copy that ends meanwhile must not kill the sender with SIGPIPE.
    const ssize_t n = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    if (n > 0) {
      request.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      pollfd item{fd, POLLOUT, 0};
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0 || ::poll(&item, 1, static_cast<int>(left.count())) == 0) {
        return InstanceReply::kNoAnswer;
      }
    } else if (n == 0 || errno != EINTR) {
      return InstanceReply::kNoCopy;
    }
  }
  return InstanceReply::kTaken;
}

bool SendInstanceRequest(const std::string& directory, std::string_view request) {
  return SendInstanceRequest(directory, request,
                             std::chrono::steady_clock::now() + kInstanceRequestTimeout) ==
         InstanceReply::kTaken;
}

InstanceServer::InstanceServer(std::string directory) : directory_(std::move(directory)) {}

InstanceServer::~InstanceServer() {
  for (auto& [id, connection] : connections_) ::close(connection.fd);
  if (listenFd_ >= 0) {
    // Still holding the lock, the socket file is ours to remove.
    ::unlink(InstanceSocketPath(directory_).c_str());
    ::close(listenFd_);
  }
  if (epollFd_ >= 0) ::close(epollFd_);
  if (spareFd_ >= 0) ::close(spareFd_);
  // The lock file stays: removing it would let a copy that opened it a moment ago lock a
  // file that nobody else finds any more.
  if (lockFd_ >= 0) ::close(lockFd_);
}

bool InstanceServer::Listen() {
  if (Listening()) return true;
  CheckInstanceDirectory(directory_, true);
  const std::string socketPath = InstanceSocketPath(directory_);
  sockaddr_un address;
  if (!SocketAddress(socketPath, address)) {
    throw InstanceError(InstanceMessage(InstanceText::kSocketPathTooLong,
                                        {socketPath, std::to_string(socketPath.size()),
                                         std::to_string(sizeof address.sun_path - 1)}));
  }

  if (lockFd_ < 0) {
    const std::string lockPath = InstanceLockPath(directory_);
    // O_NONBLOCK: whatever is there must not hang the start, not even a FIFO.
    const int fd =
        ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
      throw InstanceError(
          InstanceMessage(InstanceText::kCannotOpenLock, {lockPath, Reason(errno)}));
    }
    struct stat st;
    std::string problem;
    if (::fstat(fd, &st) != 0) {
      problem = InstanceMessage(InstanceText::kPathReason, {lockPath, Reason(errno)});
    } else if (!S_ISREG(st.st_mode)) {
      problem = InstanceMessage(InstanceText::kLockNotARegularFile, {lockPath});
    } else if (st.st_uid != ::geteuid()) {
      problem =
          InstanceMessage(InstanceText::kLockOwnedByOther, {lockPath, std::to_string(st.st_uid)});
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) return false;
      throw InstanceError(InstanceMessage(InstanceText::kCannotLock, {lockPath, Reason(error)}));
    }
    if (!problem.empty()) {
      ::close(fd);
      throw InstanceError(problem);
    }
    lockFd_ = fd;
  }

  // Holding the lock, a socket file at the path was left by a copy that has ended.
  if (::unlink(socketPath.c_str()) != 0 && errno != ENOENT) {
    throw InstanceError(
        InstanceMessage(InstanceText::kCannotRemoveOldSocket, {socketPath, Reason(errno)}));
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    throw InstanceError(InstanceMessage(InstanceText::kCannotCreateSocket, {Reason(errno)}));
  }
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    const int error = errno;
    ::close(fd);
    throw InstanceError(InstanceMessage(InstanceText::kCannotListen, {socketPath, Reason(error)}));
  }
  const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = kListenerId;
  if (epoll < 0 || ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
    const int error = errno;
    if (epoll >= 0) ::close(epoll);
    ::unlink(socketPath.c_str());
    ::close(fd);
    throw InstanceError(InstanceMessage(InstanceText::kCannotWatchSocket, {Reason(error)}));
  }
  listenFd_ = fd;
  epollFd_ = epoll;
  listenerWatched_ = true;
  spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  return true;
}

std::vector<InstanceRequest> InstanceServer::Handle(Clock::time_point now) {
  std::vector<InstanceRequest> requests;
  if (!Listening()) return requests;

  std::vector<std::uint64_t> expired;
  for (const auto& [id, connection] : connections_) {
    if (connection.deadline <= now) expired.push_back(id);
  }
  for (const std::uint64_t id : expired) Close(id);
  if (acceptRetry_ && *acceptRetry_ <= now) {
    acceptRetry_.reset();
    WatchListener(true);
  }

  std::array<epoll_event, 32> events;
  // Bounded, so that a flood of connections cannot keep the caller's event loop here.
  for (int round = 0; round < 8; ++round) {
    const int count = ::epoll_wait(epollFd_, events.data(), events.size(), 0);
    if (count <= 0) break;
    for (int i = 0; i < count; ++i) {
      const std::uint64_t id = events[i].data.u64;
      if (id == kListenerId) {
        AcceptPending(now, requests);
        continue;
      }
      // An event of a connection closed earlier in this round finds nothing.
      const auto found = connections_.find(id);
      if (found != connections_.end() && Read(found->second, requests)) Close(id);
    }
    if (count < static_cast<int>(events.size())) break;
  }
  // The spare comes back as soon as a descriptor is free again.
  if (spareFd_ < 0) spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  return requests;
}

std::optional<InstanceServer::Clock::time_point> InstanceServer::NextDeadline() const {
  std::optional<Clock::time_point> next = acceptRetry_;
  for (const auto& [id, connection] : connections_) {
    if (!next || connection.deadline < *next) next = connection.deadline;
  }
  return next;
}

void InstanceServer::AcceptPending(Clock::time_point now, std::vector<InstanceRequest>& requests) {
  for (int i = 0; i < 64; ++i) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      AcceptOne(fd, now, requests);
      continue;
    }
    switch (errno) {
      case EINTR:
      case ECONNABORTED:
      case EPROTO:
        continue;
      case EMFILE:
      case ENFILE:
      case ENOBUFS:
      case ENOMEM:
        break;
      default:  // EAGAIN: nothing more waits
        return;
    }
    // The kernel finds no free descriptor before it looks for a connection, so this says
    // nothing about whether one waits.
    pollfd listener{listenFd_, POLLIN, 0};
    if (::poll(&listener, 1, 0) != 1) return;
    // No descriptor is free: our own oldest connection gives one back, else the spare one
    // does. With neither, the waiting connections stay in the backlog and the listener is
    // left alone a while, since it would otherwise wake the caller's loop without end.
    if (!connections_.empty()) {
      CloseOldest();
    } else if (spareFd_ >= 0) {
      ::close(spareFd_);
      spareFd_ = -1;
    } else {
      WatchListener(false);
      acceptRetry_ = now + kAcceptRetry;
      return;
    }
  }
}

void InstanceServer::AcceptOne(int fd, Clock::time_point now,
                               std::vector<InstanceRequest>& requests) {
  // Another user may reach the socket only through a folder that was opened up later; it
  // is answered with nothing.
  if (!PeerIsUs(fd)) {
    ::close(fd);
    return;
  }
  Connection connection{fd, now + kConnectionTimeout, {}};
  // A client usually has sent its request and closed before it is accepted: it is served
  // here at once, without a place among the open connections.
  if (Read(connection, requests)) {
    ::close(fd);
    return;
  }
  if (connections_.size() >= kMaxConnections) CloseOldest();
  const std::uint64_t id = nextId_++;
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = id;
  if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &event) != 0) {
    ::close(fd);
    return;
  }
  connections_.emplace(id, std::move(connection));
}

bool InstanceServer::Read(Connection& connection, std::vector<InstanceRequest>& requests) {
  char buffer[64];
  for (;;) {
    const ssize_t n = ::read(connection.fd, buffer, sizeof buffer);
    if (n > 0) {
      connection.received.append(buffer, static_cast<std::size_t>(n));
      // More than the longest request can never become one.
      if (connection.received.size() > kLongestRequest) return true;
      continue;
    }
    if (n == 0) {
      if (const auto request = RequestOf(connection.received)) requests.push_back(*request);
      return true;
    }
    if (errno == EINTR) continue;
    return errno != EAGAIN && errno != EWOULDBLOCK;
  }
}

void InstanceServer::Close(std::uint64_t id) {
  const auto found = connections_.find(id);
  if (found == connections_.end()) return;
  // Taken out explicitly: a child forked meanwhile may still share the descriptor, which
  // would keep it in the set after close().
  ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, found->second.fd, nullptr);
  ::close(found->second.fd);
  connections_.erase(found);
}

void InstanceServer::CloseOldest() {
  const auto oldest =
      std::min_element(connections_.begin(), connections_.end(), [](const auto& a, const auto& b) {
        return a.second.deadline < b.second.deadline ||
               (a.second.deadline == b.second.deadline && a.first < b.first);
      });
  if (oldest != connections_.end()) Close(oldest->first);
}

void InstanceServer::WatchListener(bool watch) {
  if (watch == listenerWatched_) return;
  epoll_event event{};
  event.events = watch ? static_cast<std::uint32_t>(EPOLLIN) : 0u;
  event.data.u64 = kListenerId;
  if (::epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd_, &event) == 0) listenerWatched_ = watch;
}

}  // namespace sumlet
