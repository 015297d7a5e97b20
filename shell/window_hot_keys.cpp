#include "shell/window_hot_keys.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <QWidget>
#include <iostream>
#include <utility>

#include "shell/desktop_session.h"
#include "shell/portal/portal_clipboard.h"
#include "shell/portal/portal_host.h"
#include "shell/portal/portal_hot_keys.h"
#include "shell/portal/portal_remote_desktop.h"
#include "shell/session_notices.h"
#include "shell/storage/atomic_file.h"
#include "shell/storage/ini_file.h"
#include "shell/ui_texts.h"
#include "shell/x11/hot_key.h"
#include "shell/x11/x11_clipboard_events.h"
#include "shell/x11/x11_key_injector.h"
#include "shell/x11/x11_window_state.h"
#include "sumlet/app_info.h"

namespace sumlet {
namespace {

// Where the remote-desktop restore token lives in the settings file.
constexpr char kPortalSection[] = "Portal";
constexpr char kRestoreTokenKey[] = "RestoreToken";

// The desktop entry's name, which the portal's host registry wants.
QString ApplicationId() {
  const QString name = QGuiApplication::desktopFileName();
  return name.isEmpty() ? QString::fromLatin1(kAppId) : name;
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

// The window the desktop's consent dialog belongs to, as the portal names it. On Qt's Wayland
// platform that would be an xdg-foreign handle, which Qt 6.4 does not export: the dialog then
// has no parent.
QString PortalParentWindow(QWidget* window) {
  if (QGuiApplication::platformName() != QLatin1String("xcb") || !window) return {};
  return QStringLiteral("x11:%1").arg(static_cast<qulonglong>(window->winId()), 0, 16);
}

std::string Text(const QLineEdit* edit) {
  return edit->text().toUtf8().toStdString();
}

}  // namespace

WindowHotKeys::WindowHotKeys(HotKeyHost host, HotKeyTable table)
    : QObject(host.window), host_(std::move(host)), table_(std::move(table)) {
  sumlet_ = new QLineEdit(host_.window);
  sumlet_->setObjectName("Sumlet");
  sumlet_->hide();
  result_ = new QLineEdit(host_.window);
  result_->setObjectName("Result");
  result_->hide();

  hook_ = new THookHotKey(host_.window);
  hook_->setObjectName("Hook");
  hook_->SetActivate(false);
  hook_->OnHotKey = [this](THookHotKey*, int index) { Run(index); };
  hook_->OnError = host_.reportError;
  if (X11KeyInjector::Available() && X11ClipboardEvents::Available()) {
    keyInjector_ = std::make_unique<X11KeyInjector>();
    clipboardEvents_ = std::make_unique<X11ClipboardEvents>();
  }
  waylandSession_ = IsWaylandSession(CurrentSessionEnvironment());
  if (!waylandSession_ && (!THookHotKey::Available() || !keyInjector_)) {
    // Said once; `sumlet --toggle` can stand in through the desktop's own shortcuts.
    std::cerr << "sumlet: global hotkeys are not available on this display (they need X11 key "
                 "grabs and XTest); bind `sumlet --toggle` to a key in the desktop's settings\n";
    host_.trayTip(WindowTr(kNoHotKeysTip));
    host_.notice(WindowTr(kNoHotKeysNotice));
  }
  if (QGuiApplication::platformName() == QLatin1String("wayland")) {
    std::cerr << "sumlet: on Wayland the desktop decides the window's position, edge snapping "
                 "and taskbar entry\n";
    host_.notice(WindowTr(kWaylandWindowNotice));
  }
}

WindowHotKeys::~WindowHotKeys() = default;

void WindowHotKeys::Run(int index) {
  const HotKeyRow* row = FindHotKey(table_, index);
  if (!row || !row->handler) return;
  struct Running {
    int& running;
    int outer;
    ~Running() { running = outer; }
  } running{running_, std::exchange(running_, index)};
  row->handler();
}

void WindowHotKeys::Register() {
  if (waylandSession_) {
    StartPortal();
    return;
  }
  GrabHotKeys(*hook_, table_);
}

void WindowHotKeys::Release() {
  ReleaseHotKeys(*hook_, table_);
  if (portalHotKeys_) portalHotKeys_->Release();
}

void WindowHotKeys::StartPortal() {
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
      IniFile ini(host_.settingsFile());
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
    portalHotKeys_->Bind(PortalShortcutList(table_), HotKeySessionToken());
    // A session the user already allowed comes back without a dialog.
    try {
      if (IniFile(host_.settingsFile()).GetString(kPortalSection, kRestoreTokenKey)) {
        StartRemoteDesktop();
      }
    } catch (const FileError&) {
    }
  });
}

void WindowHotKeys::PortalHotKeysChanged() {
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
      host_.notice(WindowTr(kHotKeysDeclinedNotice));
      break;
    case PortalHotKeys::State::kNotBound:
      std::cerr << "sumlet: the desktop did not bind the global shortcuts; give them keys in the "
                   "desktop's shortcut settings, or bind `sumlet --toggle` to a key there\n";
      host_.notice(WindowTr(kHotKeysNotBoundNotice));
      break;
    default:
      std::cerr << "sumlet: the desktop offers no global shortcuts; bind `sumlet --toggle` to a "
                   "key in the desktop's settings\n";
      host_.notice(WindowTr(kNoHotKeysNotice));
      break;
  }
  host_.trayTip(WindowTr(kNoHotKeysTip));
  // The X11 grabs still work while an X11 window has the focus.
  GrabHotKeys(*hook_, table_);
}

void WindowHotKeys::ShowHotKeyTriggers() {
  QString tip = QStringLiteral("SUMLET");
  for (const std::string& line : HelpLines()) {
    if (line.starts_with(' ')) tip += QLatin1Char('\n') + QString::fromStdString(line).trimmed();
  }
  host_.trayTip(tip);
}

std::vector<std::string> WindowHotKeys::HelpLines() const {
  // Only where the desktop bound other keys than the defaults.
  if (!portalHotKeys_ || portalHotKeys_->CurrentState() != PortalHotKeys::State::kBound) return {};
  return HotKeyHelpLines(table_, portalHotKeys_->Triggers());
}

void WindowHotKeys::CalculateInPlace() {
  // An X11 window in front (on Xwayland too, where a key that came through an X11 grab always
  // finds one) is reached through XTest and the X11 clipboard: there the keys and the
  // clipboard requests travel in one order, whereas keys sent through the desktop may reach
  // the window after the program has read the clipboard and taken it over, and the put-back
  // then pastes the result.
  if (!waylandSession_ || (keyInjector_ && X11WindowActive())) {
    if (!keyInjector_) return;
    Calculated(RunInPlaceCalculation(
        host_.engine, {*keyInjector_, host_.pump, *clipboardEvents_, *this, host_.form},
        HasActiveWindow()));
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
      // The first time the desktop asks the user; the hotkey is pressed again once allowed.
      pending_ = running_;
      StartRemoteDesktop();
      return;
    case PortalRemoteDesktop::State::kUnavailable:
      host_.notice(WindowTr(kNoInPlaceNotice));
      return;
    case PortalRemoteDesktop::State::kReady:
      break;
  }
  if (!portalClipboard_) return;
  // Whatever the sequence still holds (after a call that failed, or an error of the
  // evaluation) is released before the user types again.
  struct SequenceEnd {
    PortalRemoteDesktop& keys;
    ~SequenceEnd() { keys.EndSequence(); }
  } end{*remoteDesktop_};
  // Wayland tells no program which window is in front.
  Calculated(RunInPlaceCalculation(
      host_.engine, {*remoteDesktop_, host_.pump, *portalClipboard_, *this, host_.form}, true));
}

void WindowHotKeys::Calculated(InPlaceOutcome outcome) {
  if (outcome != InPlaceOutcome::kNotCut || std::exchange(notCutSaid_, true)) return;
  std::cerr << "sumlet: the in-place calculation typed nothing: the selection could not be taken "
               "(cutting it did not change the clipboard)\n";
  host_.notice(WindowTr(kSelectionNotTakenNotice));
}

void WindowHotKeys::NoClipboardForInPlace() {
  if (clipboardReasonSaid_) return;
  clipboardReasonSaid_ = true;
  if (clipboardDeclined_) {
    std::cerr << "sumlet: the desktop did not allow the clipboard, which the in-place "
                 "calculation needs\n";
    host_.notice(WindowTr(kClipboardDeclinedNotice));
    return;
  }
  std::cerr << "sumlet: the in-place calculation cannot read the selection of a Wayland window "
               "here: the desktop's portal has no clipboard\n";
  host_.notice(WindowTr(keyInjector_ ? kNoClipboardForWaylandNotice : kNoClipboardNotice));
}

void WindowHotKeys::StartRemoteDesktop() {
  QString token;
  try {
    token = QString::fromStdString(
        IniFile(host_.settingsFile()).GetString(kPortalSection, kRestoreTokenKey).value_or(""));
  } catch (const FileError&) {
  }
  remoteDesktop_->Start(token, PortalParentWindow(host_.window));
}

void WindowHotKeys::RemoteDesktopChanged() {
  switch (remoteDesktop_->CurrentState()) {
    case PortalRemoteDesktop::State::kReady:
      if (!remoteDesktop_->ClipboardEnabled()) {
        // Keys alone cannot hand over the selection: the session is of no use.
        clipboardDeclined_ = true;
        const bool pending = std::exchange(pending_, 0) != 0;
        remoteDesktop_->Close();
        if (pending) NoClipboardForInPlace();
        return;
      }
      portalClipboard_ = std::make_unique<PortalClipboard>(QDBusConnection::sessionBus(),
                                                           remoteDesktop_->Session());
      if (const int pending = std::exchange(pending_, 0)) {
        // After the consent dialog has gone and the focus is back where the user left it.
        QTimer::singleShot(0, this, [this, pending] { hook_->HotKeyPressed(pending); });
      }
      return;
    case PortalRemoteDesktop::State::kUnavailable:
      portalClipboard_.reset();
      if (pending_) host_.notice(WindowTr(kNoInPlaceNotice));
      pending_ = 0;
      return;
    default:
      portalClipboard_.reset();
      return;
  }
}

void WindowHotKeys::Clear() {
  sumlet_->clear();
  result_->clear();
}

void WindowHotKeys::PasteIntoSumlet() {
  if (portalClipboard_) {
    sumlet_->insert(portalClipboard_->ReadText());
  } else {
    sumlet_->paste();
  }
}

std::string WindowHotKeys::SumletText() const {
  return Text(sumlet_);
}

void WindowHotKeys::SetResultText(const std::string& text) {
  result_->setText(QString::fromUtf8(text));
}

void WindowHotKeys::CopyResult() {
  result_->selectAll();
  if (portalClipboard_) {
    portalClipboard_->SetText(result_->selectedText());
  } else {
    result_->copy();
  }
}

void WindowHotKeys::KeepClipboard() {
  if (portalClipboard_) {
    portalClipboard_->SetText(sumlet_->text());
    return;
  }
  // Every form, so that a rich text comes back as it was cut.
  QClipboard* clipboard = QGuiApplication::clipboard();
  auto* copy = new QMimeData;
  if (const QMimeData* offered = clipboard->mimeData()) {
    for (const QString& format : offered->formats()) copy->setData(format, offered->data(format));
  }
  clipboard->setMimeData(copy);
}

}  // namespace sumlet
