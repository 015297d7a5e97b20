#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/maths_parser.h"
#include "pad/pad_controller.h"
#include "shell/hot_key_table.h"
#include "shell/pad_storage.h"
#include "shell/storage/settings.h"
#include "shell/window_commands.h"
#include "shell/window_frame.h"

class QMenu;
class QTabBar;
class QToolBar;

namespace sumlet {

class CommandBars;
class CommandKeys;
class NoticeBar;
class OptionsPanel;
class PadView;
class PortalHotKeys;
class TitleStrip;
class THookHotKey;
class VariablesPanel;
class WindowHotKeys;
class WindowOptions;
class WindowServices;
class WindowTray;

// The main window: a frameless, always-on-top tool window over the pad. It owns the engine
// and the pad logic and holds the pieces that turn Qt's events into calls on them: the
// commands, one table (window_commands) from which come the toolbar and the menus
// (command_bars) and the key dispatch (command_keys); the pages and the settings file
// (pad_storage); the global hotkeys, one table (HotKeyRows), and the in-place calculation
// (window_hot_keys); the tray icon (window_tray); the frame's sizing and snapping
// (window_frame); the options' own work (window_options); and what the pad logic asks of the
// window (window_services). The handlers keep the program's names.
class TForm1 : public QWidget {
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
  using UnwritablePageAsker = PadStorage::UnwritablePageAsker;
  void SetUnwritablePageAsker(UnwritablePageAsker asker);
  // Shows the window, raised (a second start, the tray icon).
  void ShowFromOutside();
  // Hides a shown window, shows a hidden one (hotkey 1, `sumlet --toggle`).
  void ToggleVisible();
  // The keyboard goes to the pad: the window is for typing.
  void FocusPad();

  int CurrentPage() const { return storage_->CurrentPage(); }
  PadView* View() const { return view_; }
  TMathsParser& Engine() { return engine_; }
  // The default error report, replaceable so that tests need no message box.
  void SetErrorSink(std::function<void(const std::string&)> sink);
  // Whether a notification area holds the tray icon; replaceable for tests.
  void SetTrayCheck(std::function<bool()> check);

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
  // A global hotkey was pressed: runs the handler of its row in HotKeyRows.
  void HookHotKey(THookHotKey* sender, int index);
  THookHotKey* Hook() const;
  // The hotkeys through the desktop portal on a Wayland session; null elsewhere.
  PortalHotKeys* PortalHook() const;
  // Says `text` once, in the window.
  void ShowNotice(const QString& text);
  NoticeBar* Notices() const { return noticeBar_; }
  // Application-wide key handling; true when the key is handled and must go no further.
  bool ApplicationEvents1ShortCut(int key, Qt::KeyboardModifiers modifiers, bool keypad);
  // The desktop keys for the commands (open, save, help, end, hide, the context menu), for
  // keys typed in this window; true when the key was one of them.
  bool CommandKey(int key, Qt::KeyboardModifiers modifiers);

 protected:
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  // The global hotkeys, one row each.
  HotKeyTable HotKeyRows();
  std::vector<std::pair<bool FormSettings::*, QObject*>> SettingControls() const;
  void ShowError(const std::string& text);

  void BuildLayout();
  void BuildViewMenu();
  void EndProgramAs(bool attended);
  // A modal dialog has closed: the window manager may keep the focus, so take it back.
  void AfterDialog();
  bool Snaps() const;

  bool closed_ = false;  // the close query has run and the program is ending
  TMathsParser engine_;
  WindowFrame frame_{*this, [this] { return Snaps(); }};
  std::unique_ptr<WindowOptions> options_;
  std::unique_ptr<PadStorage> storage_;
  std::unique_ptr<PadController> controller_;
  WindowParts parts_;
  std::unique_ptr<WindowServices> services_;
  std::unique_ptr<CommandBars> commands_;

  CommandKeys* keys_ = nullptr;
  WindowTray* tray_ = nullptr;
  WindowHotKeys* hotKeys_ = nullptr;
  NoticeBar* noticeBar_ = nullptr;
  TitleStrip* titleStrip_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  PadView* view_ = nullptr;
  VariablesPanel* panel2_ = nullptr;
  QTabBar* tabControl1_ = nullptr;
  OptionsPanel* panel5_ = nullptr;
  QMenu* viewMenu_ = nullptr;
};

}  // namespace sumlet
