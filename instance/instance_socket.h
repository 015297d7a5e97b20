#pragma once

// The single-instance socket without Qt. The launcher talks to the running copy with these
// calls, and the desktop program serves its socket with InstanceServer from its own event
// loop, so that both sides always meet at the same path and check each other the same way.
//
// Everything lives in one folder that only the user may enter: the socket and the lock file
// beside it. Another local user can neither plant a socket or a lock for us there nor take
// requests meant for our copy, and both ends also check who is on the other side.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/errors.h"

namespace sumlet {

// Why the folder, the lock or the socket cannot be used; the message names the path and the
// reason, and says what the user can do about it when there is something to do.
class InstanceError : public Exception {
 public:
  using Exception::Exception;
};

// What the running copy accepts, one per connection, as exactly these bytes.
inline constexpr std::string_view kShowRequest = "visible";
inline constexpr std::string_view kToggleRequest = "toggle";

enum class InstanceRequest { kShow, kToggle };

// The user's private folder for the socket: "$XDG_RUNTIME_DIR/sumlet" when that variable
// names a folder that belongs to the user, else "sumlet-<uid>" in the temporary folder
// ($TMPDIR when it is an absolute path, else /tmp).
std::string InstanceDirectory();

inline std::string InstanceSocketPath(const std::string& directory) {
  return directory + "/instance.sock";
}
inline std::string InstanceLockPath(const std::string& directory) {
  return directory + "/instance.lock";
}

// Makes sure `directory` is the user's own: a real folder (not a symbolic link) owned by the
// effective user with mode 0700, in a parent that other users cannot rename it out of (the
// parent belongs to the user or to root, and is sticky when others may write to it). With
// `create`, a missing folder is made with mode 0700. Throws InstanceError otherwise.
void CheckInstanceDirectory(const std::string& directory, bool create);

// What became of a request to the running copy.
enum class InstanceReply {
  kTaken,
  // Nobody listens, the folder is not the user's own, or the listener is another user's.
  kNoCopy,
  // A copy listens but did not take the request in time: stopped, or hung with its backlog
  // full.
  kNoAnswer,
};

// How long a client waits for the running copy in all, however many times it tries.
inline constexpr std::chrono::milliseconds kInstanceRequestTimeout{2000};

// Connects to the copy listening in `directory` and sends `request`, giving up at
// `deadline`. Nothing is sent unless the folder is the user's own and so is the listener.
InstanceReply SendInstanceRequest(const std::string& directory, std::string_view request,
                                  std::chrono::steady_clock::time_point deadline);
// The same within kInstanceRequestTimeout; true when the copy took the request.
bool SendInstanceRequest(const std::string& directory, std::string_view request);

// The running copy's side: holds the lock and the listening socket in `directory`, and
// serves connections without ever blocking. Everything it waits for is behind one
// descriptor, EventFd(), so that an event loop watches a single file: when it becomes
// readable, or when NextDeadline() has passed, call Handle().
//
// A request is everything a connection sends until it closes, so "toggleX" is not taken for
// "toggle" however the bytes arrive. Connections from other users are closed at once. At
// most kMaxConnections are open at a time, a newcomer pushing out the oldest, and each is
// closed kConnectionTimeout after it was accepted: idle connections cannot pile up, and the
// listening socket keeps working when the process runs out of file descriptors.
class InstanceServer {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::size_t kMaxConnections = 16;
  static constexpr std::chrono::milliseconds kConnectionTimeout{2000};

  explicit InstanceServer(std::string directory);
  ~InstanceServer();
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

  const std::string& Directory() const { return directory_; }

  // Makes the folder if needed and checks it, takes the lock and listens, replacing a socket
  // file left by a copy that has ended. False when another live copy holds the lock; throws
  // InstanceError when the folder, the lock or the socket cannot be used.
  bool Listen();
  bool Listening() const { return listenFd_ >= 0; }

  int EventFd() const { return epollFd_; }

  // Accepts, reads and closes whatever is ready, without blocking, and returns the requests
  // that came complete, in order. `now` decides which connections have timed out.
  std::vector<InstanceRequest> Handle(Clock::time_point now = Clock::now());

  // When Handle() has to run even if nothing arrives: the first connection's time-out, or
  // the retry of an accept that found no free descriptor. Nullopt when nothing waits.
  std::optional<Clock::time_point> NextDeadline() const;

  std::size_t OpenConnections() const { return connections_.size(); }

 private:
  struct Connection {
    int fd = -1;
    Clock::time_point deadline;
    std::string received;
  };

  void AcceptPending(Clock::time_point now, std::vector<InstanceRequest>& requests);
  void AcceptOne(int fd, Clock::time_point now, std::vector<InstanceRequest>& requests);
  // Reads what is there; true when the connection is finished (and closed).
  bool Read(Connection& connection, std::vector<InstanceRequest>& requests);
  void Close(std::uint64_t id);
  void CloseOldest();
  void WatchListener(bool watch);

  std::string directory_;
  int lockFd_ = -1;
  int listenFd_ = -1;
  int epollFd_ = -1;
  // Kept open so that a connection can still be accepted, and closed, when every other
  // descriptor is taken; otherwise the waiting connection would wake the loop for ever.
  int spareFd_ = -1;
  bool listenerWatched_ = false;
  std::optional<Clock::time_point> acceptRetry_;
  std::uint64_t nextId_ = 1;
  std::unordered_map<std::uint64_t, Connection> connections_;
};

}  // namespace sumlet
