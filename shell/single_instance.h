#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;

namespace sumlet {

// Lets only one copy of the program run per user. The first copy listens on a local socket;
// a later start sends "visible" to it and ends, and `sumlet --toggle` sends "toggle".
//
// Exclusion rests on an flock()ed lock file beside the socket, not on the socket itself:
// QLocalServer with access options replaces a live socket file without complaint, and a lock
// held by a crashed process vanishes with it, so a stale socket never blocks the next start.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit SingleInstance(QObject* parent = nullptr);
  // Tests pass a name of their own so that they never meet a running program.
  explicit SingleInstance(const QString& serverName, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Per user: "$XDG_RUNTIME_DIR/sumlet.sock" when that directory exists (it is private to the
  // user), else "sumlet-<uid>", which QLocalServer places in the temporary folder. The rule
  // lives in instance/instance_socket.h, which the Qt-free launcher shares.
  static QString ServerName();

  const QString& Name() const { return name_; }

  // Connects to a running copy and sends "visible"; true when the running copy's socket took
  // all seven bytes within timeoutMs (for the connection and again for the write).
  bool SendShowRequest(int timeoutMs = 1000);

  // Takes the lock and listens, replacing any socket left by a crashed copy. False when
  // another live copy holds the lock (InUse() is then true: send it a show request and end),
  // or when listening is impossible (InUse() false; ErrorString() says why).
  bool Listen();
  bool InUse() const { return in_use_; }
  const QString& ErrorString() const { return error_; }

 signals:
  // Once for every connection that sends exactly "visible" and then closes.
  void ShowRequested();
  // Once for every connection that sends exactly "toggle" and then closes.
  void ToggleRequested();

 private:
  void Accept();
  void Answer(const QByteArray& request);

  QString name_;
  QLocalServer* server_ = nullptr;
  int lock_fd_ = -1;
  bool in_use_ = false;
  QString error_;
};

}  // namespace sumlet
