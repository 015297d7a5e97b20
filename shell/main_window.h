#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text_code_page.h"
#include "engine/maths_parser.h"
#include "pad/in_place_calculation.h"
#include "pad/pad_controller.h"
#include "pad/pad_services.h"
#include "shell/hantou.h"
#include "shell/storage/ini_file.h"
#include "shell/storage/page_store.h"
#include "shell/storage/settings.h"

class QAction;
class QLineEdit;
class QMenu;
class QSystemTrayIcon;
class QTabBar;
class QToolBar;

namespace sumlet {

class NoticeBar;
class OptionsPanel;
class PadView;
class PortalClipboard;
class PortalHotKeys;
class PortalRemoteDesktop;
class TitleStrip;
class THookHotKey;
class VariablesPanel;

// The main window: a frameless, always-on-top tool window over the pad. It owns the engine
// and the pad logic and turns Qt's events into calls on them; the handlers keep the
// program's names.
class TForm1 : public QWidget,
               private ErrorReport,
               private MessagePump,
               private KeyboardState,
               private FormSource,
               private InPlaceFields {
  Q_OBJECT

 public:
  // `folder` holds the settings file and the page files; without one, nothing can be saved
  // and `storageProblem` says why.
  explicit TForm1(std::optional<std::filesystem::path> folder, std::string storageProblem = {});
  ~TForm1() override;

  // Restores the settings and the current page and shows the window unless resident.
  void FormCreate();
  // Writes the current page and the settings. When the page cannot be written, someone
  // `attended` is offered to save the text to another file; otherwise it goes to a recovery
  // file beside the settings. False when the text could be put nowhere: the reason has been
  // shown and the program must stay open.
  bool FormCloseQuery(bool attended = true);
  // Ends the program through the close query, which runs once.
  void EndProgram();
  // Ends the program where nobody can answer a question: a signal, the session ending.
  void EndProgramUnattended();
  // The process is ending without the program's say (the display went away and Qt exits):
  // writes the pad and the settings as EndProgramUnattended does, unless the close ran.
  void SaveBeforeForcedEnd();
  // Answers a close that cannot write the page (the reason given): the file to save the text
  // to, or none to stay open. Replaceable so that tests need no dialog.
  using UnwritablePageAsker =
      std::function<std::optional<std::filesystem::path>(const std::string& why)>;
  void SetUnwritablePageAsker(UnwritablePageAsker asker) { askUnwritable_ = std::move(asker); }
  // Shows the window, raised (a second start, the tray icon).
  void ShowFromOutside();
  // Hides a shown window, shows a hidden one (hotkey 1, `sumlet --toggle`).
  void ToggleVisible();

  int CurrentPage() const { return currentPage_; }
  PadView* View() const { return view_; }
  TMathsParser& Engine() { return engine_; }
  // The default error report, replaceable so that tests need no message box.
  void SetErrorSink(std::function<void(const std::string&)> sink) { errorSink_ = std::move(sink); }
  // Whether a notification area holds the tray icon; replaceable for tests.
  void SetTrayCheck(std::function<bool()> check) { trayCheck_ = std::move(check); }

  // Handlers.
  void TabControl1Change();
  void tabClick();
  void TransClick();
  // "ログイン時に起動する": writes or removes the desktop's autostart entry at once.
  void AutostartClick();
  void ApplicationEvents1Activate();
  void ApplicationEvents1Deactivate();
  void SpeedButton1Click();
  void ClearClick();
  void FileOpenClick();
  void FileSaveClick();
  void ToolButton2Click();
  // The hotkeys: 1 shows or hides the window, 2 calculates in place.
  void HookHotKey(THookHotKey* sender, int index);
  THookHotKey* Hook() const { return hook_; }
  // The hotkeys through the desktop portal on a Wayland session; null elsewhere.
  PortalHotKeys* PortalHook() const { return portalHotKeys_; }
  // Says `text` once, in the window.
  void ShowNotice(const QString& text);
  NoticeBar* Notices() const { return noticeBar_; }
  // Application-wide key handling; true when the key is handled and must go no further.
  bool ApplicationEvents1ShortCut(int key, Qt::KeyboardModifiers modifiers, bool keypad);
  // The desktop keys for the commands (open, save, help, end, hide, the context menu), for
  // keys typed in this window; true when the key was one of them.
  bool CommandKey(int key, Qt::KeyboardModifiers modifiers);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  std::vector<std::pair<bool FormSettings::*, QObject*>> SettingControls() const;
  // The settings file's path; throws FileError when there is no place for it.
  std::filesystem::path SettingsFile() const;
  void ShowError(const std::string& text) override;
  void ProcessPendingMessages() override;
  bool ShiftPressed() const override;
  FormState ReadForm() const override;
  void Clear() override;
  void PasteIntoSumlet() override;
  std::string SumletText() const override;
  void SetResultText(const std::string& text) override;
  void CopyResult() override;

  // The hotkeys: X11 grabs, or the desktop portal on a Wayland session (main_window_portal).
  void RegisterHotKeys();
  void ReleaseHotKeys();
  void CalculateInPlace();
  void StartPortal();
  void PortalHotKeysChanged();
  void StartRemoteDesktop();
  // Says once why the in-place calculation cannot reach a Wayland window.
  void NoClipboardForInPlace();
  void RemoteDesktopChanged();
  void ShowHotKeyTriggers();
  std::vector<std::string> HotKeyHelpLines() const;
  void ShowSessionNotices();

  void BuildToolBar();
  void BuildViewMenu();
  void BuildTray();
  QPoint Snapped(QPoint wanted) const;
  void LoadPageIntoPad(int page);
  void ShowCurrentPage();
  bool StorePad();
  bool StorePadAtClose(bool attended);
  std::optional<std::filesystem::path> AskWhereToSaveUnwritablePage(const std::string& why);
  std::string RescueBytes(const std::filesystem::path& path) const;
  void EndProgramAs(bool attended);
  void HomeKeyClear();
  void ShowRecoveryNote(const IniFile& settings);
  bool SavePadTo(const std::filesystem::path& path);
  void ReportFileError(const std::exception& error);
  // The keyboard goes to the pad: the window is for typing.
  void FocusPad();
  // F2 and F3: opens the panel with the keyboard in it, or closes it when the keyboard is
  // already there.
  void PanelKey(QAction* toggle, QWidget* panel);
  // The options or variables panel when the keyboard is in it.
  QWidget* PanelWithFocus() const;
  // Moves the keyboard to the next (or previous) control of `panel`, round its end.
  void FocusInPanel(QWidget* panel, bool forward);
  // A modal dialog has closed: the window manager may keep the focus, so take it back.
  void AfterDialog();
  bool TrayAvailable() const;
  void PaintGlyphs();
  void ShowKeyHints();

  PageStore pages_;
  bool closed_ = false;  // the close query has run and the program is ending
  TMathsParser engine_;
  Hantou hantou_;
  std::unique_ptr<TextCodePage> codePage_;
  std::unique_ptr<PadController> controller_;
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
  bool inPlacePending_ = false;
  NoticeBar* noticeBar_ = nullptr;
  THookHotKey* hook_ = nullptr;
  std::function<void(const std::string&)> errorSink_;
  UnwritablePageAsker askUnwritable_;
  // The recovery file that this close wrote, for the next start to name.
  std::optional<std::filesystem::path> recovered_;
  std::function<bool()> trayCheck_;
  // Where the caret was on each page when the page was left; -1: at the end of the text.
  std::array<int, 10> carets_;
  int currentPage_ = 0;
  bool snapping_ = false;

  TitleStrip* titleStrip_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  PadView* view_ = nullptr;
  VariablesPanel* panel2_ = nullptr;
  QTabBar* tabControl1_ = nullptr;
  OptionsPanel* panel5_ = nullptr;
  QLineEdit* sumlet_ = nullptr;
  QLineEdit* result_ = nullptr;
  QMenu* viewMenu_ = nullptr;
  QSystemTrayIcon* trayIcon1_ = nullptr;
  QMenu* popupMenu1_ = nullptr;

  QAction* dec_ = nullptr;
  QAction* hex_ = nullptr;
  QAction* bin_ = nullptr;
  QAction* culc_ = nullptr;
  QAction* toolButton3_ = nullptr;
  QAction* hensu_ = nullptr;
};

}  // namespace sumlet
