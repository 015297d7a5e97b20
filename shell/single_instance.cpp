#include "shell/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <cstring>

namespace sumlet {
namespace {

constexpr char kShowRequest[] = "visible";

// Where QLocalServer puts the socket file: a relative name lands in the temporary folder.
QString SocketPath(const QString& name) {
  if (name.startsWith(u'/')) return name;
  return QDir::cleanPath(QDir::tempPath()) + u'/' + name;
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : SingleInstance(ServerName(), parent) {}

SingleInstance::SingleInstance(const QString& serverName, QObject* parent)
    : QObject(parent), name_(serverName) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();  // removes the socket file while the lock is still held
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

QString SingleInstance::ServerName() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
    return runtime + QStringLiteral("/sumlet.sock");
  return QStringLiteral("sumlet-%1").arg(::getuid());
}

bool SingleInstance::SendShowRequest(int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(name_, QIODevice::WriteOnly);
  if (!socket.waitForConnected(timeoutMs)) return false;
  const qint64 size = sizeof kShowRequest - 1;
  if (socket.write(kShowRequest, size) != size) return false;
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
  }
  socket.disconnectFromServer();
  return true;
}

bool SingleInstance::Listen() {
  in_use_ = false;
  error_.clear();
  if (server_ && server_->isListening()) return true;

  const QString path = SocketPath(name_);
  if (lock_fd_ < 0) {
    const QByteArray lockPath = QFile::encodeName(path + QStringLiteral(".lock"));
    // O_NOFOLLOW and the owner check keep a file that another user planted in /tmp from
    // serving as our lock.
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    int error = fd < 0 ? errno : 0;
    struct stat st;
    if (!error && ::fstat(fd, &st) != 0) error = errno;
    if (!error && st.st_uid != ::geteuid()) error = EPERM;
    if (!error && ::flock(fd, LOCK_EX | LOCK_NB) != 0) error = errno;
    if (error) {
      if (fd >= 0) ::close(fd);
      in_use_ = error == EWOULDBLOCK;
      error_ = QString::fromLocal8Bit(lockPath) + QStringLiteral(": ") +
               (in_use_ ? QStringLiteral("another copy is running")
                        : QString::fromLocal8Bit(std::strerror(error)));
      return false;
    }
    lock_fd_ = fd;
  }

  // Holding the lock, any socket file at the path was left by a copy that has ended.
  QLocalServer::removeServer(name_);
  if (!server_) {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::Accept);
  }
  if (!server_->listen(name_)) {
    error_ = server_->errorString();
    return false;
  }
  return true;
}

void SingleInstance::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      socket->readAll();
      // One request per connection, however the bytes arrive.
      socket->disconnect(this);
      socket->abort();
      socket->deleteLater();
      emit ShowRequested();
    });
  }
}

}  // namespace sumlet
