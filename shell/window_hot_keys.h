#pragma once

// The window's global hotkeys and its in-place calculation across sessions: X11 key grabs and
// XTest on an X11 session, the desktop portal (GlobalShortcuts, RemoteDesktop, Clipboard) on a
// Wayland session, and what the window says when the session offers neither (and, on
// Wayland, that the desktop places the window).

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/maths_parser.h"
#include "pad/in_place_calculation.h"
#include "pad/pad_services.h"
#include "shell/hot_key_table.h"

class QLineEdit;
class QWidget;

namespace sumlet {

class PortalClipboard;
class PortalHotKeys;
class PortalRemoteDesktop;
class THookHotKey;

// What the hotkeys need of the window around them.
struct HotKeyHost {
  QWidget* window;  // brought to the front by the X11 grabs, and the parent of what is made
  TMathsParser& engine;
  MessagePump& pump;
  FormSource& form;
  std::function<void(const std::string& message)> reportError;  // an error of a press
  std::function<void(const QString& text)> notice;              // said once, in the window
  std::function<void(const QString& tip)> trayTip;
  std::function<std::filesystem::path()> settingsFile;  // throws FileError without one
};

class WindowHotKeys : public QObject, private InPlaceFields {
  Q_OBJECT

 public:
  WindowHotKeys(HotKeyHost host, HotKeyTable table);
  ~WindowHotKeys() override;

  // Grabs the keys, or binds them through the portal on a Wayland session.
  void Register();
  void Release();
  // A press of hotkey `index`, from either: runs its row's handler.
  void Run(int index);
  // Calculates the selection of the application in front in place.
  void CalculateInPlace();
  // The quick help's lines on the hotkeys, where the desktop bound other keys.
  std::vector<std::string> HelpLines() const;

  THookHotKey* Hook() const { return hook_; }
  // The hotkeys through the desktop portal on a Wayland session; null elsewhere.
  PortalHotKeys* PortalHook() const { return portalHotKeys_; }

 private:
  void StartPortal();
  void PortalHotKeysChanged();
  void StartRemoteDesktop();
  // Says once why the in-place calculation cannot reach a Wayland window.
  void NoClipboardForInPlace();
  // Says, once, why a calculation whose cut did not take the clipboard typed nothing.
  void Calculated(InPlaceOutcome outcome);
  void RemoteDesktopChanged();
  void ShowHotKeyTriggers();

  // The two hidden one-line fields the calculation passes its texts through.
  void Clear() override;
  void PasteIntoSumlet() override;
  std::string SumletText() const override;
  void SetResultText(const std::string& text) override;
  void CopyResult() override;
  void KeepClipboard() override;

  HotKeyHost host_;
  HotKeyTable table_;
  THookHotKey* hook_ = nullptr;
  std::unique_ptr<KeyInjector> keyInjector_;
  std::unique_ptr<ClipboardEvents> clipboardEvents_;
  bool waylandSession_ = false;
  PortalHotKeys* portalHotKeys_ = nullptr;
  PortalRemoteDesktop* remoteDesktop_ = nullptr;
  std::unique_ptr<PortalClipboard> portalClipboard_;
  // Whether the portal has a Clipboard interface, once asked; whether the desktop left it out
  // of the remote-desktop session; whether the program has said why it cannot calculate.
  std::optional<bool> clipboardOffered_;
  bool clipboardDeclined_ = false;
  bool clipboardReasonSaid_ = false;
  bool notCutSaid_ = false;
  // The hotkey whose handler runs now, and the one whose calculation waits for the desktop's
  // permission (0: none); it is pressed again once the permission is there.
  int running_ = 0;
  int pending_ = 0;
  QLineEdit* sumlet_ = nullptr;
  QLineEdit* result_ = nullptr;
};

}  // namespace sumlet
