#pragma once

#include <termios.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace sumlet::test {

using Bytes = std::vector<unsigned char>;

// Upper bound for any wait on the other thread; only reached when something is broken.
inline constexpr std::chrono::seconds kPatience{10};

// Plays the controller: holds the master side of a pseudo-terminal whose slave path the
// component opens.
class PtyController {
 public:
  PtyController();
  ~PtyController();
  PtyController(const PtyController&) = delete;
  PtyController& operator=(const PtyController&) = delete;

  const std::string& slavePath() const { return slavePath_; }
  // The slave's line settings (a master reports those of its slave).
  termios lineSettings() const;
  void send(const Bytes& bytes);
  // Reads exactly n bytes, or fewer if kPatience runs out.
  Bytes receive(std::size_t n);

 private:
  int master_ = -1;
  std::string slavePath_;
};

// Collects OnRecv calls and lets the test wait for them.
class RecvLog {
 public:
  void add(int err, const unsigned char* data, int size);
  // Waits until at least n answers have come; returns all of them.
  std::vector<Bytes> waitFor(std::size_t n);
  std::vector<int> errors();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Bytes> answers_;
  std::vector<int> errors_;
};

}  // namespace sumlet::test
