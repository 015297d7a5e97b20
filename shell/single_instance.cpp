#include "shell/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "instance/instance_socket.h"

namespace sumlet {
namespace {

// Where QLocalServer puts the socket file: a relative name lands in the temporary folder.
QString SocketPath(const QString& name) {
  return QFile::decodeName(
      QByteArray::fromStdString(LocalSocketPath(QFile::encodeName(name).toStdString())));
}

QByteArray Bytes(std::string_view text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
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
  return QFile::decodeName(QByteArray::fromStdString(InstanceServerName()));
}

bool SingleInstance::SendShowRequest(int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(name_, QIODevice::WriteOnly);
  if (!socket.waitForConnected(timeoutMs)) return false;
  const QByteArray request = Bytes(kShowRequest);
  if (socket.write(request) != request.size()) return false;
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
  // A request is everything a connection sends until it closes, so that "toggleX" is not
  // taken for "toggle" however the bytes arrive. A connection that sends more than the
  // longest request is dropped at once.
  const qsizetype longest = std::max(kShowRequest.size(), kToggleRequest.size());
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    auto request = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, request, longest] {
      request->append(socket->readAll());
      if (request->size() <= longest) return;
      socket->disconnect(this);
      socket->abort();
      socket->deleteLater();
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, request] {
      request->append(socket->readAll());
      socket->disconnect(this);
      socket->deleteLater();
      Answer(*request);
    });
  }
}

void SingleInstance::Answer(const QByteArray& request) {
  if (request == Bytes(kShowRequest)) {
    emit ShowRequested();
  } else if (request == Bytes(kToggleRequest)) {
    emit ToggleRequested();
  }
}

}  // namespace sumlet
