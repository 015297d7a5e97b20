// The main window's hotkeys and in-place calculation across sessions: X11 key grabs and XTest
// on an X11 session, the desktop portal (GlobalShortcuts, RemoteDesktop, Clipboard) on a
// Wayland session, and what the window says when the session offers neither.

#include <QDBusConnection>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdint>
#include <iostream>

#include "shell/main_window.h"
#include "shell/notice_bar.h"
#include "shell/portal/portal_clipboard.h"
#include "shell/portal/portal_host.h"
#include "shell/portal/portal_hot_keys.h"
#include "shell/portal/portal_remote_desktop.h"
#include "shell/session_notices.h"
#include "shell/storage/atomic_file.h"
#include "shell/storage/ini_file.h"
#include "shell/storage/storage_location.h"
#include "shell/x11/hot_key.h"
#include "shell/x11/x11_window_state.h"

namespace sumlet {
namespace {

constexpr std::uint16_t kHotKey1 = 0x0013;  // Pause
constexpr std::uint16_t kHotKey2 = 0x2013;  // Shift+Pause

// The desktop entry's name, which the portal's host registry wants.
constexpr char kApplicationId[] = "org.sumlet.Sumlet";
// Where the remote-desktop restore token lives in the settings file.
constexpr char kPortalSection[] = "Portal";
constexpr char kRestoreTokenKey[] = "RestoreToken";

QString ApplicationId() {
  const QString name = QGuiApplication::desktopFileName();
  return name.isEmpty() ? QString::fromLatin1(kApplicationId) : name;
}

// The hotkey session's name, the same on every start: Plasma 5.27 keeps a session's shortcuts,
// and the keys the user gave them, under this name ("sumlet") when the portal knows no
// application id; a new name each start would leave the keys with a component nobody uses.
QString HotKeySessionToken() {
  QString token = ApplicationId().section(QLatin1Char('.'), -1).toLower();
  for (QChar& c : token) {
    if (!(c.isLetterOrNumber() && c.unicode() < 0x80)) c = QLatin1Char('_');
  }
  return token.isEmpty() ? QStringLiteral("sumlet") : token;
}

// A trigger as the desktop describes it against our preferred one: "Shift+Pause" and
// "SHIFT+Pause" are the same keys.
bool SameTrigger(const QString& described, const QString& preferred) {
  auto plain = [](QString text) { return text.remove(QLatin1Char(' ')).toLower(); };
  return plain(described) == plain(preferred);
}

}  // namespace

void TForm1::ShowNotice(const QString& text) {
  noticeBar_->ShowOnce(text);
}

void TForm1::ShowSessionNotices() {
  if (QGuiApplication::platformName() != QLatin1String("wayland")) return;
  std::cerr << "sumlet: on Wayland the desktop decides the window's position, edge snapping and "
               "taskbar entry\n";
  ShowNotice(tr(kWaylandWindowNotice));
}

void TForm1::RegisterHotKeys() {
  if (waylandSession_) {
    StartPortal();
    return;
  }
  // A key that another program holds is simply not ours.
  hook_->AddHotKey(1, kHotKey1);
  hook_->AddHotKey(2, kHotKey2);
}

void TForm1::ReleaseHotKeys() {
  hook_->RemoveHotKey(1);
  hook_->RemoveHotKey(2);
  if (portalHotKeys_) portalHotKeys_->Release();
}

void TForm1::StartPortal() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  portalHotKeys_ = new PortalHotKeys(bus, this);
  portalHotKeys_->setObjectName("PortalHook");
  // Through the hotkey component, so that an error is reported as for an X11 hotkey.
  portalHotKeys_->OnHotKey = [this](int index) { hook_->HotKeyPressed(index); };
  portalHotKeys_->OnStateChanged = [this](PortalHotKeys::State) { PortalHotKeysChanged(); };
  portalHotKeys_->OnTriggersChanged = [this] { ShowHotKeyTriggers(); };
  remoteDesktop_ = new PortalRemoteDesktop(bus, this);
  remoteDesktop_->OnStateChanged = [this](PortalRemoteDesktop::State) { RemoteDesktopChanged(); };
  remoteDesktop_->OnRestoreToken = [this](const QString& token) {
    // Each token is good for one start: keep the new one at once.
    try {
      IniFile ini(SettingsFile());
      ini.SetString(kPortalSection, kRestoreTokenKey, token.toStdString());
      ini.Save();
    } catch (const FileError&) {
      // Without it the desktop asks again next time.
    }
  };
  if (!bus.isConnected()) {
    PortalHotKeysChanged();  // no session bus: no portal
    return;
  }
  RegisterPortalHost(bus, ApplicationId(), this, [this] {
    portalHotKeys_->Bind(
        {{1, QStringLiteral("show-hide"), tr(kShowHideDescription), kHotKey1},
         {2, QStringLiteral("calculate-in-place"), tr(kInPlaceDescription), kHotKey2}},
        HotKeySessionToken());
    // A session the user already allowed comes back without a dialog.
    try {
      if (IniFile(SettingsFile()).GetString(kPortalSection, kRestoreTokenKey)) {
        StartRemoteDesktop();
      }
    } catch (const FileError&) {
    }
  });
}

void TForm1::PortalHotKeysChanged() {
  const PortalHotKeys::State state = QDBusConnection::sessionBus().isConnected()
                                         ? portalHotKeys_->CurrentState()
                                         : PortalHotKeys::State::kNoPortal;
  switch (state) {
    case PortalHotKeys::State::kBinding:
      return;
    case PortalHotKeys::State::kBound:
      ShowHotKeyTriggers();
      return;
    case PortalHotKeys::State::kCancelled:
      ShowNotice(tr(kHotKeysDeclinedNotice));
      break;
    case PortalHotKeys::State::kNotBound:
      std::cerr << "sumlet: the desktop did not bind the global shortcuts; give them keys in the "
                   "desktop's shortcut settings, or bind `sumlet --toggle` to a key there\n";
      ShowNotice(tr(kHotKeysNotBoundNotice));
      break;
    default:
      std::cerr << "sumlet: the desktop offers no global shortcuts; bind `sumlet --toggle` to a "
                   "key in the desktop's settings\n";
      ShowNotice(tr(kNoHotKeysNotice));
      break;
  }
  trayIcon1_->setToolTip(tr("SUMLET (ホットキーは使えません)"));
  // The X11 grabs still work while an X11 window has the focus.
  hook_->AddHotKey(1, kHotKey1);
  hook_->AddHotKey(2, kHotKey2);
}

void TForm1::ShowHotKeyTriggers() {
  QString tip = QStringLiteral("SUMLET");
  for (const std::string& line : HotKeyHelpLines()) {
    if (line.starts_with(' ')) tip += QLatin1Char('\n') + QString::fromStdString(line).trimmed();
  }
  trayIcon1_->setToolTip(tip);
}

std::vector<std::string> TForm1::HotKeyHelpLines() const {
  // Only where the desktop bound other keys than Pause and Shift+Pause.
  if (!portalHotKeys_ || portalHotKeys_->CurrentState() != PortalHotKeys::State::kBound) return {};
  const auto& triggers = portalHotKeys_->Triggers();
  bool differ = false;
  for (const auto& [index, trigger] : triggers) {
    differ |= !SameTrigger(trigger, PortalTrigger(index == 1 ? kHotKey1 : kHotKey2));
  }
  if (!differ) return {};
  std::vector<std::string> lines{"", tr("[ホットキー]").toStdString()};
  const char* descriptions[] = {kShowHideDescription, kInPlaceDescription};
  for (const auto& [index, trigger] : triggers) {
    lines.push_back(" " + trigger.toStdString() + "  " +
                    tr(descriptions[index == 1 ? 0 : 1]).toStdString());
  }
  return lines;
}

void TForm1::CalculateInPlace() {
  // An X11 window in front (on Xwayland too, where a key that came through an X11 grab always
  // finds one) is reached through XTest and the X11 clipboard: there the keys and the
  // clipboard requests travel in one order, whereas keys sent through the desktop may reach
  // the window after the program has read the clipboard and taken it over, and the put-back
  // then pastes the result.
  if (!waylandSession_ || (keyInjector_ && X11WindowActive())) {
    if (!keyInjector_) return;
    RunInPlaceCalculation(engine_, {*keyInjector_, *this, *clipboardEvents_, *this, *this},
                          HasActiveWindow());
    return;
  }
  // With a Wayland window in front, only the portal's clipboard can hand over its selection:
  // without one, the keys would cut and put back the user's text for nothing.
  if (!clipboardOffered_) {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    clipboardOffered_ = bus.isConnected() && PortalClipboard::Offered(bus);
  }
  if (!*clipboardOffered_ || clipboardDeclined_) {
    NoClipboardForInPlace();
    return;
  }
  switch (remoteDesktop_ ? remoteDesktop_->CurrentState()
                         : PortalRemoteDesktop::State::kUnavailable) {
    case PortalRemoteDesktop::State::kIdle:
    case PortalRemoteDesktop::State::kStarting:
      // The first time the desktop asks the user; the calculation runs once allowed.
      inPlacePending_ = true;
      StartRemoteDesktop();
      return;
    case PortalRemoteDesktop::State::kUnavailable:
      ShowNotice(tr(kNoInPlaceNotice));
      return;
    case PortalRemoteDesktop::State::kReady:
      break;
  }
  if (!portalClipboard_) return;
  // Wayland tells no program which window is in front.
  RunInPlaceCalculation(engine_, {*remoteDesktop_, *this, *portalClipboard_, *this, *this}, true);
}

void TForm1::NoClipboardForInPlace() {
  if (clipboardReasonSaid_) return;
  clipboardReasonSaid_ = true;
  if (clipboardDeclined_) {
    std::cerr << "sumlet: the desktop did not allow the clipboard, which the in-place "
                 "calculation needs\n";
    ShowNotice(tr(kClipboardDeclinedNotice));
    return;
  }
  std::cerr << "sumlet: the in-place calculation cannot read the selection of a Wayland window "
               "here: the desktop's portal has no clipboard\n";
  ShowNotice(tr(keyInjector_ ? kNoClipboardForWaylandNotice : kNoClipboardNotice));
}

void TForm1::StartRemoteDesktop() {
  QString token;
  try {
    token = QString::fromStdString(
        IniFile(SettingsFile()).GetString(kPortalSection, kRestoreTokenKey).value_or(""));
  } catch (const FileError&) {
  }
  remoteDesktop_->Start(token);
}

void TForm1::RemoteDesktopChanged() {
  switch (remoteDesktop_->CurrentState()) {
    case PortalRemoteDesktop::State::kReady:
      if (!remoteDesktop_->ClipboardEnabled()) {
        // Keys alone cannot hand over the selection: the session is of no use.
        clipboardDeclined_ = true;
        const bool pending = std::exchange(inPlacePending_, false);
        remoteDesktop_->Close();
        if (pending) NoClipboardForInPlace();
        return;
      }
      portalClipboard_ = std::make_unique<PortalClipboard>(QDBusConnection::sessionBus(),
                                                           remoteDesktop_->Session());
      if (inPlacePending_) {
        inPlacePending_ = false;
        // After the consent dialog has gone and the focus is back where the user left it.
        QTimer::singleShot(0, this, [this] { hook_->HotKeyPressed(2); });
      }
      return;
    case PortalRemoteDesktop::State::kUnavailable:
      portalClipboard_.reset();
      if (inPlacePending_) ShowNotice(tr(kNoInPlaceNotice));
      inPlacePending_ = false;
      return;
    default:
      portalClipboard_.reset();
      return;
  }
}

}  // namespace sumlet
