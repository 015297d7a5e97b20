#pragma once

// Synthetic keys on a Wayland session: a remote-desktop session of the desktop portal with
// the keyboard only. Persisted (persist_mode 2): the portal hands out a restore token with
// which the next start needs no new consent; tokens are good for one start, so every start
// hands the new one to OnRestoreToken.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <functional>
#include <set>

#include "pad/in_place_calculation.h"

namespace sumlet {

class PortalRemoteDesktop : public QObject, public KeyInjector {
  Q_OBJECT

 public:
  enum class State {
    kIdle,         // not started, or closed by the desktop
    kStarting,     // waiting for the portal or the user
    kReady,        // keys reach the desktop
    kUnavailable,  // no portal, no RemoteDesktop, no keyboard, or the user declined
  };

  explicit PortalRemoteDesktop(QDBusConnection bus, QObject* parent = nullptr);
  ~PortalRemoteDesktop() override;

  // Starts a session with the keyboard, and asks for clipboard access where the portal has a
  // Clipboard interface; `restoreToken` (may be empty) comes from an earlier start.
  // `parentWindow` ("x11:XID", "wayland:HANDLE" or empty) is the window the desktop's consent
  // dialog belongs to: without one GNOME opens it behind, without the focus.
  void Start(const QString& restoreToken, const QString& parentWindow = QString());
  void Close();

  State CurrentState() const { return state_; }
  // The session's object path while it exists.
  const QString& Session() const { return session_; }
  // The desktop granted access to the clipboard with the session.
  bool ClipboardEnabled() const { return clipboardEnabled_; }

  // NotifyKeyboardKeysym, once the portal has answered the key before; nothing unless ready.
  // After a call that failed or got no answer, the keys that follow may reach the desktop in
  // any order, so only releases are sent until EndSequence.
  void SendKey(int virtualKey, bool down) override;
  // Releases every key of the sequence that is still held, and lets the next one begin.
  void EndSequence();

  std::function<void(State state)> OnStateChanged;
  std::function<void(const QString& token)> OnRestoreToken;

 private slots:
  void Closed(const QDBusMessage& message);

 private:
  void SetState(State state);
  void RequestClipboard(const QString& restoreToken, const QString& parentWindow);
  void SelectDevices(const QString& restoreToken, const QString& parentWindow);
  void StartSession(const QString& parentWindow);
  bool Notify(std::uint32_t keysym, bool down);

  QDBusConnection bus_;
  QString session_;
  State state_ = State::kIdle;
  bool clipboardEnabled_ = false;
  std::set<std::uint32_t> held_;  // keysyms pressed and not yet released
  bool failed_ = false;
};

}  // namespace sumlet
