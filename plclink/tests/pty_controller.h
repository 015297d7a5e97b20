#pragma once

#include <termios.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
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

  const std::string& SlavePath() const { return slavePath_; }
  // The slave's line settings (a master reports those of its slave).
  termios LineSettings() const;
  void Send(const Bytes& bytes);
  // Reads exactly n bytes, or fewer if kPatience runs out.
  Bytes Receive(std::size_t n);
  // Closes the controller's end: the line hangs up under the component.
  void Hangup();

 private:
  int master_ = -1;
  std::string slavePath_;
};

// Waits (bounded by kPatience) until `done` holds; returns whether it did.
template <class Done>
bool Eventually(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// Collects OnRecv calls and lets the test wait for them.
class RecvLog {
 public:
  void Add(int err, const unsigned char* data, int size);
  // Waits until at least n answers have come; returns all of them.
  std::vector<Bytes> WaitFor(std::size_t n);
  std::vector<int> Errors();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Bytes> answers_;
  std::vector<int> errors_;
};

}  // namespace sumlet::test
