#pragma once

#include <QObject>
#include <QString>
#include <string>

#include "instance/instance_socket.h"

class QSocketNotifier;
class QTimer;

namespace sumlet {

// Lets only one copy of the program run per user. The first copy takes the lock and listens
// on the socket in the user's private folder (instance/instance_socket.h); a later start
// sends "visible" to it and ends, and `sumlet --toggle` sends "toggle". The socket is served
// by the same POSIX code as the launcher's side, from the event loop through one notifier.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit SingleInstance(QObject* parent = nullptr);
  // Tests pass a folder of their own so that they never meet a running program.
  explicit SingleInstance(const std::string& directory, QObject* parent = nullptr);
  ~SingleInstance() override;

  const std::string& Directory() const { return server_.Directory(); }

  // Sends "visible" to a running copy; true when it took the request.
  bool SendShowRequest();

  // Takes the lock and listens, replacing a socket left by a crashed copy. False when
  // another live copy holds the lock (InUse() is then true), or when the folder, the lock or
  // the socket cannot be used (InUse() false; ErrorString() says why).
  bool Listen();
  bool InUse() const { return inUse_; }
  const QString& ErrorString() const { return error_; }

  // The start of the desktop program: true when this copy is the one that runs. False when
  // a running copy has been told to show itself, or when none can be reached and this copy
  // may not run either; then the reason has been written to standard error and shown in a
  // message box, since a second copy must never work on the same pages.
  bool StartOrHandOver();

 signals:
  // Once for every connection of the user's that sends exactly "visible" and then closes.
  void ShowRequested();
  // Once for every connection of the user's that sends exactly "toggle" and then closes.
  void ToggleRequested();

 private:
  void Serve();
  void ReportStartError(const QString& reason) const;

  InstanceServer server_;
  QSocketNotifier* notifier_ = nullptr;
  // Wakes Serve() for the time-outs of connections that send nothing.
  QTimer* timer_ = nullptr;
  bool inUse_ = false;
  QString error_;
};

}  // namespace sumlet
