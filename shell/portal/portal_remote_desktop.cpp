#include "shell/portal/portal_remote_desktop.h"

#include <QDBusObjectPath>

#include "shell/common/virtual_keys.h"
#include "shell/portal/portal_request.h"

namespace sumlet {
namespace {

constexpr char kInterface[] = "org.freedesktop.portal.RemoteDesktop";
constexpr unsigned kKeyboard = 1;
constexpr unsigned kPersistUntilRevoked = 2;

QVariant PathArgument(const QString& path) {
  return QVariant::fromValue(QDBusObjectPath(path));
}

}  // namespace

PortalRemoteDesktop::PortalRemoteDesktop(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

PortalRemoteDesktop::~PortalRemoteDesktop() {
  OnStateChanged = nullptr;  // the owner may be half gone
  Close();
}

void PortalRemoteDesktop::Start(const QString& restoreToken, const QString& parentWindow) {
  if (state_ == State::kStarting || state_ == State::kReady) return;
  SetState(State::kStarting);
  clipboardEnabled_ = false;
  const QVariantMap options{{QStringLiteral("session_handle_token"), PortalToken()}};
  PortalRequest::Call(
      bus_, QString::fromLatin1(kInterface), QStringLiteral("CreateSession"), {options}, this,
      [this, restoreToken, parentWindow](const PortalResponse& response) {
        session_ = ObjectPathOf(response.results.value(QStringLiteral("session_handle")));
        if (response.code != PortalResponse::kSuccess || session_.isEmpty()) {
          session_.clear();
          SetState(State::kUnavailable);
          return;
        }
        bus_.connect(QString::fromLatin1(kPortalService), session_,
                     QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Closed"),
                     this, SLOT(Closed(QDBusMessage)));
        RequestClipboard(restoreToken, parentWindow);
      });
}

void PortalRemoteDesktop::RequestClipboard(const QString& restoreToken,
                                           const QString& parentWindow) {
  // Only before Start; a portal without the Clipboard interface answers with an error, and the
  // session goes on without it.
  QDBusMessage message = QDBusMessage::createMethodCall(
      QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
      QStringLiteral("org.freedesktop.portal.Clipboard"), QStringLiteral("RequestClipboard"));
  message.setArguments({PathArgument(session_), QVariantMap()});
  bus_.call(message, QDBus::NoBlock);
  SelectDevices(restoreToken, parentWindow);
}

void PortalRemoteDesktop::SelectDevices(const QString& restoreToken, const QString& parentWindow) {
  QVariantMap options{{QStringLiteral("types"), kKeyboard},
                      {QStringLiteral("persist_mode"), kPersistUntilRevoked}};
  if (!restoreToken.isEmpty()) options.insert(QStringLiteral("restore_token"), restoreToken);
  PortalRequest::Call(bus_, QString::fromLatin1(kInterface), QStringLiteral("SelectDevices"),
                      {PathArgument(session_), options}, this,
                      [this, parentWindow](const PortalResponse& response) {
                        if (response.code != PortalResponse::kSuccess) {
                          Close();
                          SetState(State::kUnavailable);
                          return;
                        }
                        StartSession(parentWindow);
                      });
}

void PortalRemoteDesktop::StartSession(const QString& parentWindow) {
  PortalRequest::Call(
      bus_, QString::fromLatin1(kInterface), QStringLiteral("Start"),
      {PathArgument(session_), parentWindow, QVariantMap()}, this,
      [this](const PortalResponse& response) {
        const unsigned devices = response.results.value(QStringLiteral("devices")).toUInt();
        if (response.code != PortalResponse::kSuccess || !(devices & kKeyboard)) {
          Close();
          SetState(State::kUnavailable);
          return;
        }
        clipboardEnabled_ = response.results.value(QStringLiteral("clipboard_enabled")).toBool();
        const QString token = response.results.value(QStringLiteral("restore_token")).toString();
        if (!token.isEmpty() && OnRestoreToken) OnRestoreToken(token);
        SetState(State::kReady);
      });
}

void PortalRemoteDesktop::Close() {
  if (session_.isEmpty()) return;
  bus_.disconnect(QString::fromLatin1(kPortalService), session_,
                  QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Closed"), this,
                  SLOT(Closed(QDBusMessage)));
  EndSequence();
  ClosePortalSession(bus_, session_);
  session_.clear();
  clipboardEnabled_ = false;
  if (state_ == State::kReady) SetState(State::kIdle);
}

void PortalRemoteDesktop::Closed(const QDBusMessage&) {
  // The desktop ended the session (the user revoked it): the next use starts a new one.
  bus_.disconnect(QString::fromLatin1(kPortalService), session_,
                  QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Closed"), this,
                  SLOT(Closed(QDBusMessage)));
  session_.clear();
  clipboardEnabled_ = false;
  held_.clear();  // the desktop let go of the session's keys with it
  failed_ = false;
  SetState(State::kIdle);
}

void PortalRemoteDesktop::SendKey(int virtualKey, bool down) {
  const std::uint32_t keysym = KeysymForVirtualKey(virtualKey);
  if (state_ != State::kReady || keysym == 0) return;
  if (down && failed_) return;
  if (!Notify(keysym, down)) {
    // The desktop may have taken the key all the same.
    if (down) held_.insert(keysym);
    EndSequence();
    failed_ = true;
    return;
  }
  if (down) {
    held_.insert(keysym);
  } else {
    held_.erase(keysym);
  }
}

void PortalRemoteDesktop::EndSequence() {
  // The releases go one at a time too: one that overtook its press would leave the key held.
  const std::set<std::uint32_t> held = std::exchange(held_, {});
  for (const std::uint32_t keysym : held) {
    if (state_ == State::kReady) Notify(keysym, false);
  }
  failed_ = false;
}

bool PortalRemoteDesktop::Notify(std::uint32_t keysym, bool down) {
  QDBusMessage message = QDBusMessage::createMethodCall(
      QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
      QString::fromLatin1(kInterface), QStringLiteral("NotifyKeyboardKeysym"));
  message.setArguments({PathArgument(session_), QVariantMap(), static_cast<int>(keysym),
                        static_cast<unsigned>(down ? 1 : 0)});
  // The portal handles each call on a thread of its own, so calls that do not wait for each
  // other reach the desktop in any order: a Ctrl+V whose Ctrl comes late types "v", and a
  // release that overtakes its press leaves the key held (GNOME then repeats it until the
  // program ends). The portal answers once it has passed the key on, so each key waits for
  // the answer to the one before.
  return bus_.call(message, QDBus::Block, kInPlaceWaitMilliseconds).type() ==
         QDBusMessage::ReplyMessage;
}

void PortalRemoteDesktop::SetState(State state) {
  state_ = state;
  if (OnStateChanged) OnStateChanged(state);
}

}  // namespace sumlet
