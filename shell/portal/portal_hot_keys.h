#pragma once

// Global hotkeys through the desktop portal's GlobalShortcuts interface: the desktop, not an
// X server, sees the keys, so they work in front of every application of a Wayland session.
// The desktop may bind other keys than the preferred ones, or none.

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
  // OnStateChanged.
  void Bind(std::vector<HotKey> hotKeys);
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
  // Reads the shortcuts of a response or signal; false when none carries a trigger.
  bool TakeTriggers(const QVariant& shortcuts);

  QDBusConnection bus_;
  std::vector<HotKey> hotKeys_;
  QString session_;
  State state_ = State::kBinding;
  std::map<int, QString> triggers_;
};

}  // namespace sumlet
