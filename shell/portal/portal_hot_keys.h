#pragma once

// Global hotkeys through the desktop portal's GlobalShortcuts interface: the desktop, not an
// X server, sees the keys, so they work in front of every application of a Wayland session.
// The desktop may bind other keys than the preferred ones, or none. Desktops differ in where
// they take the shortcuts from: KDE Plasma 5.27 registers only those named in CreateSession's
// options (its BindShortcuts binds nothing and opens System Settings), the newer portals take
// them from BindShortcuts. Both get them; BindShortcuts only when CreateSession bound nothing.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace sumlet {

// The trigger of a shortcut value in the freedesktop shortcut notation
// ("SHIFT+Pause", "CTRL+ALT+a"); empty when the key has no name.
QString PortalTrigger(std::uint16_t shortcut);

class PortalHotKeys : public QObject {
  Q_OBJECT

 public:
  enum class State {
    kBinding,      // waiting for the portal or the user
    kBound,        // Activated reaches OnHotKey
    kNoPortal,     // nothing on the session bus answers for the portal
    kNoInterface,  // a portal without GlobalShortcuts
    kCancelled,    // the user declined the shortcuts
    kNotBound,     // the portal answered, but our shortcuts are not among its bound ones
    kFailed,       // the portal ended the request some other way
  };

  struct HotKey {
    int index;            // what OnHotKey receives
    QString id;           // the shortcut's name towards the desktop
    QString description;  // what it does, shown by the desktop
    std::uint16_t key;    // the preferred keys as a shortcut value
  };

  explicit PortalHotKeys(QDBusConnection bus, QObject* parent = nullptr);
  ~PortalHotKeys() override;

  // Creates a session and binds `hotKeys` to it (once per session); the outcome arrives in
  // OnStateChanged. `sessionToken` names the session: the same on every start, since a desktop
  // may keep the shortcuts (and the user's own keys for them) under that name.
  void Bind(std::vector<HotKey> hotKeys, const QString& sessionToken);
  // Closes the session: no Activated reaches OnHotKey afterwards.
  void Release();

  State CurrentState() const { return state_; }
  // The triggers the desktop reports for the bound hotkeys, by index; a hotkey the desktop
  // did not describe is missing.
  const std::map<int, QString>& Triggers() const { return triggers_; }

  std::function<void(int index)> OnHotKey;
  std::function<void(State state)> OnStateChanged;
  // The triggers changed after the bind (the user edited them in the desktop's settings).
  std::function<void()> OnTriggersChanged;

 private slots:
  void Activated(const QDBusMessage& message);
  void ShortcutsChanged(const QDBusMessage& message);

 private:
  void SetState(State state);
  void BindShortcuts();
  void ListShortcuts();
  // The shortcuts as the portal's methods take them.
  QVariant Shortcuts() const;
  // Reads the shortcuts of a response or signal: the triggers it describes replace the known
  // ones (when it describes any). True when it lists every one of ours.
  bool TakeShortcuts(const QVariant& shortcuts);

  QDBusConnection bus_;
  std::vector<HotKey> hotKeys_;
  QString session_;
  State state_ = State::kBinding;
  std::map<int, QString> triggers_;
};

}  // namespace sumlet
