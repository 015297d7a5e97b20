#pragma once

// System-wide hotkeys: key grabs on the X root window, read through Qt's native event filter.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace sumlet {

class THookHotKey : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT
  Q_PROPERTY(bool Activate READ Activate WRITE SetActivate)

 public:
  // Owned by `owner` (destroyed with it); `owner` is the window brought to the front.
  explicit THookHotKey(QWidget* owner);
  ~THookHotKey() override;

  THookHotKey(const THookHotKey&) = delete;
  THookHotKey& operator=(const THookHotKey&) = delete;

  // True when key grabs can be made: the application runs on the xcb platform.
  static bool Available();

  bool Activate() const { return activate_; }
  void SetActivate(bool activate) { activate_ = activate; }

  // Grabs `key` (a shortcut value: virtual key in the low byte, 0x2000 Shift, 0x4000 Ctrl,
  // 0x8000 Alt) with exactly its modifiers, also with Caps Lock and Num Lock held. False when
  // the key has no keycode, another client holds one of the grabs, or there is no X display.
  // An `id` that is already taken is released first.
  bool AddHotKey(int id, std::uint16_t key);
  // False when `id` was not registered.
  bool RemoveHotKey(int id);

  // Called for every hotkey press with the hotkey's id.
  virtual void DoHotKey(int index);
  // What a press of hotkey `index` does: DoHotKey, with its errors handed to OnError (or
  // standard error without one) so that the event loop and the next press go on.
  void HotKeyPressed(int index);

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  std::function<void(THookHotKey* sender, int index)> OnHotKey;
  // Receives the message of an error raised while a hotkey press is handled.
  std::function<void(const std::string& message)> OnError;
  // Brings the owner's window to the front; replaceable so that tests can watch it.
  std::function<void()> BringOwnerToFront;

 private:
  struct Grab {
    int id;
    std::uint8_t keycode;
    std::uint16_t modifiers;  // without Caps Lock and Num Lock
  };

  void Ungrab(const Grab& grab);

  QWidget* owner_;
  bool activate_ = true;
  std::vector<Grab> grabs_;
};

}  // namespace sumlet
