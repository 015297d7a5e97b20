#pragma once

#include <signal.h>

#include <QObject>
#include <array>

class QSocketNotifier;

namespace sumlet {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the GUI thread, so that ending the
// process from outside runs the same close query as the close button. The handler only
// writes the signal number into a socket pair, which is all it may safely do; a notifier
// reads it back in the event loop. The previous handlers return when this object dies.
//
// Signal handlers belong to the process: while instances overlap, the newest one receives.
class QuitSignals : public QObject {
  Q_OBJECT

 public:
  explicit QuitSignals(QObject* parent = nullptr);
  ~QuitSignals() override;

  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  static constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

 signals:
  void QuitRequested(int signalNumber);

 private:
  void Drain();

  int fds_[2] = {-1, -1};  // the handler writes to [0], the notifier reads [1]
  int previousFd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  std::array<struct sigaction, kSignals.size()> previous_{};
};

}  // namespace sumlet
