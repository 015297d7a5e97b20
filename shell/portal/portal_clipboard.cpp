/*
 * Reads and offers clipboard text for one portal session, and turns the portal's two signals into
 * conditions that a caller can wait for. Replies and signals change owned_, newOwners_ and
 * requests_ and then wake wait_, so that the conditions are tested again. ReadText answers from
 * content_ while the session owns the selection and otherwise drains a pipe that the portal hands
 * over. SetText only announces the types; the bytes leave later, in SelectionTransfer. Mark
 * belongs before the action whose new owner or request is awaited, because it sets both counters
 * back.
 */
#include "shell/portal/portal_clipboard.h"

#include <poll.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <cerrno>

#include "shell/portal/portal_request.h"

namespace sumlet {
namespace {

constexpr char kInterface[] = "org.freedesktop.portal.Clipboard";
// SetText offers both types and SelectionTransfer serves both with the same UTF-8 bytes; ReadText
// asks for the first alone, so the order matters.
const QStringList kTextTypes = {QStringLiteral("text/plain;charset=utf-8"),
                                QStringLiteral("text/plain")};

// A pipe may take only part of the bytes: if 4096 of 10000 are accepted, the next round starts at
// 4096 with 5904 left. An interrupted write is tried again; another error or a zero ends the loop.
void WriteAll(int fd, const QByteArray& bytes) {
  for (qsizetype done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += n;
  }
}

}  // namespace

PortalClipboard::PortalClipboard(QDBusConnection bus, QString session, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), session_(std::move(session)) {
  // Comes after session_ is set, because both slots compare a signal's session with it.
  Connect(true);
}

PortalClipboard::~PortalClipboard() {
  Connect(false);
}

// Reading the version property serves as the probe: an error reply, a timeout included, counts as
// not offered. The version itself is not looked at.
bool PortalClipboard::Offered(QDBusConnection bus) {
  QDBusMessage message = QDBusMessage::createMethodCall(
      QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  message.setArguments({QString::fromLatin1(kInterface), QStringLiteral("version")});
  return bus.call(message, QDBus::Block, 1000).type() == QDBusMessage::ReplyMessage;
}

// Both branches name the same signal and slot, since a disconnect only removes a connection made
// with the same values.
void PortalClipboard::Connect(bool on) {
  const auto path = QString::fromLatin1(kPortalPath);
  const auto interface = QString::fromLatin1(kInterface);
  if (on) {
    bus_.connect(QString::fromLatin1(kPortalService), path, interface,
                 QStringLiteral("SelectionOwnerChanged"), this,
                 SLOT(SelectionOwnerChanged(QDBusMessage)));
    bus_.connect(QString::fromLatin1(kPortalService), path, interface,
                 QStringLiteral("SelectionTransfer"), this, SLOT(SelectionTransfer(QDBusMessage)));
  } else {
    bus_.disconnect(QString::fromLatin1(kPortalService), path, interface,
                    QStringLiteral("SelectionOwnerChanged"), this,
                    SLOT(SelectionOwnerChanged(QDBusMessage)));
    bus_.disconnect(QString::fromLatin1(kPortalService), path, interface,
                    QStringLiteral("SelectionTransfer"), this,
                    SLOT(SelectionTransfer(QDBusMessage)));
  }
}

QDBusMessage PortalClipboard::Call(const QString& method, const QVariantList& arguments) const {
  QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService),
                                                        QString::fromLatin1(kPortalPath),
                                                        QString::fromLatin1(kInterface), method);
  // Sent as an object path, not a string: D-Bus treats them as different types and the portal
  // expects the former.
  QVariantList all{QVariant::fromValue(QDBusObjectPath(session_))};
  all.append(arguments);
  message.setArguments(all);
  return message;
}

QString PortalClipboard::ReadText() {
  if (owned_) return content_;  // our own copy: no need to ask the desktop
  // The events go on while the owner answers: it may be this program after all.
  const QDeadlineTimer deadline(kClipboardReadMilliseconds);
  QDBusPendingCallWatcher call(
      bus_.asyncCall(Call(QStringLiteral("SelectionRead"), {kTextTypes.first()})));
  connect(&call, &QDBusPendingCallWatcher::finished, this, [this] { wait_.Wake(); });
  if (!wait_.Until([&] { return call.isFinished(); }, kClipboardReadMilliseconds)) return {};
  const QDBusMessage reply = call.reply();
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  const auto descriptor = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().first());
  if (!descriptor.isValid()) return {};
  // The number is borrowed: `descriptor` closes it on return, after the notifier declared below is
  // gone.
  const int fd = descriptor.fileDescriptor();
  QByteArray bytes;
  QSocketNotifier readable(fd, QSocketNotifier::Read);
  bool ended = false;
  connect(&readable, &QSocketNotifier::activated, this, [&] {
    char chunk[4096];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // Zero means that the writing end is closed. The notifier must be switched off, as a pipe at
    // its end stays readable and would keep firing.
    if (n <= 0) {
      ended = true;
      readable.setEnabled(false);
    } else {
      bytes.append(chunk, n);
    }
    wait_.Wake();
  });
  // Both waits share one limit: an answer after 1200 ms leaves about 3800 ms for the text. Text
  // that is incomplete by then is dropped.
  if (!wait_.Until([&] { return ended; }, static_cast<int>(deadline.remainingTime()))) {
    return {};
  }
  // Decoded only when complete, since a character's bytes may be split between two chunks.
  return QString::fromUtf8(bytes);
}

void PortalClipboard::SetText(const QString& text) {
  content_ = text;
  // An earlier offer's ownership must not satisfy WaitUntilOwned for this one.
  owned_ = false;
  auto* call = new QDBusPendingCallWatcher(
      bus_.asyncCall(Call(QStringLiteral("SetSelection"),
                          {QVariantMap{{QStringLiteral("mime_types"), kTextTypes}}})),
      this);
  connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    // In place once the portal has taken it: from now on a paste asks us.
    owned_ = !done->isError();
    wait_.Wake();
  });
}

// Leaves owned_ alone: it is a lasting state, while the counters stand for events since the mark.
void PortalClipboard::Mark() {
  newOwners_ = 0;
  requests_ = 0;
}

bool PortalClipboard::WaitForNewOwner(int limitMilliseconds) {
  return wait_.Until([this] { return newOwners_ > 0; }, limitMilliseconds);
}

bool PortalClipboard::WaitUntilOwned(int limitMilliseconds) {
  return wait_.Until([this] { return owned_; }, limitMilliseconds);
}

bool PortalClipboard::WaitForRequest(int limitMilliseconds) {
  return wait_.Until([this] { return requests_ > 0; }, limitMilliseconds);
}

void PortalClipboard::SelectionOwnerChanged(const QDBusMessage& message) {
  const QVariantList arguments = message.arguments();
  if (arguments.size() < 2 || ObjectPathOf(arguments.at(0)) != session_) return;
  const QVariantMap options = qdbus_cast<QVariantMap>(arguments.at(1));
  // A missing option reads as false, so the change counts as another owner's. The session's own
  // ownership never raises newOwners_.
  if (options.value(QStringLiteral("session_is_owner")).toBool()) {
    owned_ = true;
  } else {
    owned_ = false;
    ++newOwners_;
  }
  wait_.Wake();
}

void PortalClipboard::SelectionTransfer(const QDBusMessage& message) {
  const QVariantList arguments = message.arguments();
  if (arguments.size() < 3 || ObjectPathOf(arguments.at(0)) != session_) return;
  const QString mimeType = arguments.at(1).toString();
  const unsigned serial = arguments.at(2).toUInt();
  // Counted before the type is checked, so a request for a type that is not served satisfies
  // WaitForRequest too.
  ++requests_;
  wait_.Wake();
  bool written = false;
  if (kTextTypes.contains(mimeType)) {
    const QDBusMessage reply = bus_.call(Call(QStringLiteral("SelectionWrite"), {serial}),
                                         QDBus::Block, kClipboardReadMilliseconds);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
      const auto descriptor = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().first());
      if (descriptor.isValid()) {
        // The descriptor is the portal's pipe; our copy closes with `descriptor`.
        WriteAll(descriptor.fileDescriptor(), content_.toUtf8());
        written = true;
      }
    }
  }
  // Sent for a refused type or a failed SelectionWrite as well, with `written` false, so that each
  // serial gets its end. No reply is waited for.
  bus_.call(Call(QStringLiteral("SelectionWriteDone"), {serial, written}), QDBus::NoBlock);
}

}  // namespace sumlet
