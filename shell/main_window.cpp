#include "shell/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "base/texts.h"
#include "pad/evaluate_line.h"
#include "pad/pad_engine.h"
#include "shell/desktop_session.h"
#include "shell/edge_snapping.h"
#include "shell/fonts.h"
#include "shell/glyphs.h"
#include "shell/notice_bar.h"
#include "shell/options_panel.h"
#include "shell/pad_view.h"
#include "shell/portal/portal_clipboard.h"
#include "shell/session_notices.h"
#include "shell/storage/atomic_file.h"
#include "shell/storage/autostart.h"
#include "shell/storage/ini_file.h"
#include "shell/storage/memo_pages.h"
#include "shell/storage/recovery_file.h"
#include "shell/storage/settings.h"
#include "shell/storage/storage_location.h"
#include "shell/title_strip.h"
#include "shell/ui_texts.h"
#include "shell/variables_panel.h"
#include "shell/x11/hot_key.h"
#include "shell/x11/x11_clipboard_events.h"
#include "shell/x11/x11_key_injector.h"
#include "shell/x11/x11_window_state.h"

namespace sumlet {
namespace {

constexpr int kFrame = 3;  // the sizing border of the frameless window
// "Tool" key: the recovery file that the last close wrote, empty once named.
constexpr char kRecoveredKey[] = "Recovered";

// The lines in Japanese are translated when written; the others read alike in every language.
const char* const kQuickHelp[] = {
    "<<SUMLET ver 0.16>>",
    QT_TRANSLATE_NOOP("sumlet::TForm1", "[演算子] (上から優先順位の高いもの)"),
    QT_TRANSLATE_NOOP("sumlet::TForm1", " ** 累乗"),
    QT_TRANSLATE_NOOP("sumlet::TForm1", " /  除算"),
    QT_TRANSLATE_NOOP("sumlet::TForm1", " *  乗算"),
    QT_TRANSLATE_NOOP("sumlet::TForm1", " %  剰余"),
    QT_TRANSLATE_NOOP("sumlet::TForm1", " -  減算"),
    QT_TRANSLATE_NOOP("sumlet::TForm1", " +  加算"),
    QT_TRANSLATE_NOOP("sumlet::TForm1", " << 左シフト"),
    QT_TRANSLATE_NOOP("sumlet::TForm1", " >> 右シフト"),
    " &  AND",
    " |  OR",
    " ^  XOR",
    "",
    QT_TRANSLATE_NOOP("sumlet::TForm1", "[関数]"),
    " sin(),cos(),tan()",
    " arcsin(),arccos(),arctan()",
    " sqr(),log10(),ln(),exp(),abs()",
};

std::string Text(const QLineEdit* edit) {
  return edit->text().toUtf8().toStdString();
}

QString Q(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// The code page's report goes to the notice bar: the start goes on with UTF-8.
class NoticeReport : public ErrorReport {
 public:
  explicit NoticeReport(NoticeBar& bar) : bar_(bar) {}
  void ShowError(const std::string& text) override { bar_.ShowOnce(QString::fromUtf8(text)); }

 private:
  NoticeBar& bar_;
};

// Restored bounds within the work area: bounds saved on a larger screen, or at a smaller scale
// factor, would reach past its edges.
QRect InsideWorkArea(QRect bounds, const QRect& area) {
  bounds.setSize(bounds.size().boundedTo(area.size()));
  bounds.moveLeft(std::clamp(bounds.left(), area.left(), area.right() + 1 - bounds.width()));
  bounds.moveTop(std::clamp(bounds.top(), area.top(), area.bottom() + 1 - bounds.height()));
  return bounds;
}

std::string SearchPath() {
  const char* path = std::getenv("PATH");
  return path ? path : "";
}

// What the login's autostart entry runs to start this program. Throws FileError.
std::string AutostartCommandHere() {
  return AutostartCommand(ExecutablePath(), SearchPath());
}

Qt::Edges EdgesAt(const QWidget* window, QPoint at) {
  Qt::Edges edges;
  if (at.x() < kFrame) edges |= Qt::LeftEdge;
  if (at.x() >= window->width() - kFrame) edges |= Qt::RightEdge;
  if (at.y() < kFrame) edges |= Qt::TopEdge;
  if (at.y() >= window->height() - kFrame) edges |= Qt::BottomEdge;
  return edges;
}

}  // namespace

TForm1::TForm1(std::optional<std::filesystem::path> folder, std::string storageProblem)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      pages_(std::move(folder), std::move(storageProblem)) {
  setObjectName("TForm1");
  setWindowTitle(QStringLiteral("SUMLET"));
  setWindowIcon(ProgramIcon());
  setMouseTracking(true);
  resize(kDefaultWidth, kDefaultHeight);

  SetUpPadEngine(engine_, texts::ProgramLanguage());
  carets_.fill(-1);
  trayCheck_ = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  engine_.SetHelpPresenter([this](const std::string& text) {
    QMessageBox::information(this, QStringLiteral("Sumlet"), QString::fromUtf8(text));
    AfterDialog();
  });

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(kFrame, kFrame, kFrame, kFrame);
  outer->setSpacing(0);
  titleStrip_ = new TitleStrip(this);
  titleStrip_->SetPlacement([this](QPoint wanted) { return Snapped(wanted); });
  outer->addWidget(titleStrip_);
  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName("ToolBar");
  toolBar_->setIconSize(QSize(16, 16));
  toolBar_->setFixedHeight(25);
  outer->addWidget(toolBar_);
  noticeBar_ = new NoticeBar(this);
  outer->addWidget(noticeBar_);

  auto* panel1 = new QWidget(this);
  panel1->setObjectName("Panel1");
  auto* row = new QHBoxLayout(panel1);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  panel2_ = new VariablesPanel(panel1);
  panel2_->hide();
  view_ = new PadView(panel1);
  view_->setObjectName("View");
  view_->setFont(PadFont());
  tabControl1_ = new QTabBar(panel1);
  tabControl1_->setObjectName("TabControl1");
  tabControl1_->setShape(QTabBar::RoundedEast);
  for (int i = 0; i < 10; ++i) tabControl1_->addTab(QString::number(i));
  tabControl1_->hide();
  tabControl1_->setFocusPolicy(Qt::NoFocus);
  row->addWidget(panel2_);
  row->addWidget(view_, 1);
  row->addWidget(tabControl1_, 0, Qt::AlignTop);
  outer->addWidget(panel1, 1);
  panel5_ = new OptionsPanel(panel1);
  panel5_->hide();
  panel5_->raise();

  sumlet_ = new QLineEdit(this);
  sumlet_->setObjectName("Sumlet");
  sumlet_->hide();
  result_ = new QLineEdit(this);
  result_->setObjectName("Result");
  result_->hide();

  BuildToolBar();
  BuildViewMenu();
  BuildTray();
  // Narrower, the toolbar would put buttons out of sight and the options would not fit.
  setMinimumWidth(std::max(toolBar_->sizeHint().width(), panel5_->sizeHint().width()) + 2 * kFrame);

  hook_ = new THookHotKey(this);
  hook_->setObjectName("Hook");
  hook_->SetActivate(false);
  hook_->OnHotKey = [this](THookHotKey* sender, int index) { HookHotKey(sender, index); };
  hook_->OnError = [this](const std::string& message) { ShowError(ErrorReportText(message)); };
  if (X11KeyInjector::Available() && X11ClipboardEvents::Available()) {
    keyInjector_ = std::make_unique<X11KeyInjector>();
    clipboardEvents_ = std::make_unique<X11ClipboardEvents>();
  }
  waylandSession_ = IsWaylandSession(CurrentSessionEnvironment());
  if (!waylandSession_ && (!THookHotKey::Available() || !keyInjector_)) {
    // Said once; `sumlet --toggle` can stand in through the desktop's own shortcuts.
    std::cerr << "sumlet: global hotkeys are not available on this display (they need X11 key "
                 "grabs and XTest); bind `sumlet --toggle` to a key in the desktop's settings\n";
    trayIcon1_->setToolTip(tr("SUMLET (ホットキーは使えません)"));
    ShowNotice(tr(kNoHotKeysNotice));
  }
  ShowSessionNotices();

  // The locale's code page until the settings name one.
  codePage_ = std::make_unique<TextCodePage>(TextCodePage::Open("", nullptr));
  controller_ = std::make_unique<PadController>(
      engine_, *view_, PadServices{*this, *this, *this, *this, *codePage_});
  view_->SetKeyPressHandler([this](char& key) { controller_->ViewKeyPress(key); });
  connect(panel2_->loopButton, &QPushButton::clicked, this,
          [this] { controller_->Button1Click(); });
  connect(titleStrip_->closeButton(), &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
  connect(panel5_->trans, &QCheckBox::clicked, this, &TForm1::TransClick);
  connect(panel5_->autostart, &QCheckBox::clicked, this, &TForm1::AutostartClick);
  connect(panel5_->tab, &QCheckBox::clicked, this, &TForm1::tabClick);
  connect(tabControl1_, &QTabBar::currentChanged, this, [this](int index) {
    if (index != currentPage_) TabControl1Change();
  });
  connect(tabControl1_, &QTabBar::tabBarClicked, this, [this](int index) {
    if (index == tabControl1_->currentIndex()) TabControl1Change();
  });
  connect(panel5_->homeClear, &QCheckBox::toggled, this, &TForm1::ShowKeyHints);
  // "Ctrl+Z brings it back" holds only while it does.
  connect(view_, &PadView::ClearUndoGone, this,
          [this] { noticeBar_->Withdraw(tr(kHomeClearedNotice)); });
  ShowKeyHints();
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
    if (s == Qt::ApplicationActive) {
      ApplicationEvents1Activate();
    } else {
      ApplicationEvents1Deactivate();
    }
  });
  qApp->installEventFilter(this);
}

TForm1::~TForm1() {
  qApp->removeEventFilter(this);
}

void TForm1::BuildToolBar() {
  // The buttons that have keys get their hints from ShowKeyHints.
  auto button = [this](const char* name, const QString& hint, int glyph, bool checkable) {
    QAction* action = toolBar_->addAction(ToolbarGlyph(glyph), QString());
    action->setObjectName(name);
    action->setToolTip(hint);
    action->setCheckable(checkable);
    return action;
  };
  connect(button("Clear", {}, 0, false), &QAction::triggered, this, &TForm1::ClearClick);
  connect(button("FileOpen", {}, 1, false), &QAction::triggered, this, &TForm1::FileOpenClick);
  connect(button("FileSave", {}, 2, false), &QAction::triggered, this, &TForm1::FileSaveClick);
  toolBar_->addSeparator()->setObjectName("ToolButton4");
  dec_ = button("dec", {}, 3, true);
  hex_ = button("hex", {}, 4, true);
  bin_ = button("bin", {}, 5, true);
  toolBar_->addSeparator()->setObjectName("ToolButton1");
  toolButton3_ = button("ToolButton3", {}, 6, true);
  connect(toolButton3_, &QAction::toggled, panel5_, &QWidget::setVisible);
  connect(toolButton3_, &QAction::toggled, this, &TForm1::FocusPad);
  hensu_ = button("hensu", {}, 7, true);
  connect(hensu_, &QAction::toggled, panel2_, &QWidget::setVisible);
  connect(hensu_, &QAction::toggled, this, &TForm1::FocusPad);
  culc_ = button("culc", tr("計算優先"), 9, true);
  culc_->setText(tr("計算優先"));
  connect(button("ToolButton2", {}, 8, false), &QAction::triggered, this,
          &TForm1::ToolButton2Click);
  // The caption beside the glyph says what the toggle is.
  if (auto* culc = qobject_cast<QToolButton*>(toolBar_->widgetForAction(culc_))) {
    culc->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  }
  // A button never keeps the keyboard from the pad.
  for (QToolButton* tool : toolBar_->findChildren<QToolButton*>()) {
    tool->setFocusPolicy(Qt::NoFocus);
  }
  KeepGlyphsSharp(toolBar_);
}

// Drawn again from the window's palette when the theme changes.
void TForm1::PaintGlyphs() {
  const std::pair<const char*, int> glyphs[] = {
      {"Clear", 0}, {"FileOpen", 1},    {"FileSave", 2}, {"dec", 3},  {"hex", 4},
      {"bin", 5},   {"ToolButton3", 6}, {"hensu", 7},    {"culc", 9}, {"ToolButton2", 8},
  };
  for (const auto& [name, glyph] : glyphs) {
    if (auto* action = toolBar_->findChild<QAction*>(name)) {
      action->setIcon(ToolbarGlyph(glyph, palette()));
    }
  }
}

// The keys in the hints and the menu entries; the clearing key follows "HOMEキーで画面クリア".
void TForm1::ShowKeyHints() {
  const QString clearKey = panel5_->homeClear->isChecked() ? Q("Home") : Q("Ctrl+N");
  const std::tuple<const char*, QString, QString> hints[] = {
      {"Clear", tr("新規"), clearKey},
      {"FileOpen", tr("開く"), Q("Ctrl+O")},
      {"FileSave", tr("名前を付けて保存"), Q("Ctrl+S")},
      {"dec", tr("10進数"), Q("Ctrl+D")},
      {"hex", tr("16進数"), Q("Ctrl+H")},
      {"bin", tr("2進数"), Q("Ctrl+B")},
      {"ToolButton3", tr("オプション"), Q("F2")},
      {"hensu", tr("変数機能"), Q("F3")},
      {"ToolButton2", tr("簡易ヘルプ"), Q("F1")},
  };
  for (const auto& [name, hint, key] : hints) {
    if (auto* action = toolBar_->findChild<QAction*>(name)) {
      action->setToolTip(hint + Q(" (") + key + Q(")"));
    }
  }
}

void TForm1::BuildViewMenu() {
  viewMenu_ = new QMenu(this);
  viewMenu_->setObjectName("ViewMenu");
  auto item = [this](QMenu* menu, const char* name, const QString& caption, auto&& handler) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  // The text after the tab is the entry's key, shown in the menu's key column.
  item(viewMenu_, "UNDO1", tr("UNDO") + Q("\tCtrl+Z"), [this] { view_->UndoEdit(); });
  viewMenu_->addSeparator();
  item(viewMenu_, "CUT1", tr("CUT") + Q("\tCtrl+X"), [this] { view_->cut(); });
  item(viewMenu_, "COPY1", tr("COPY") + Q("\tCtrl+C"), [this] { view_->copy(); });
  item(viewMenu_, "PASTE1", tr("PASTE") + Q("\tCtrl+V"), [this] { view_->paste(); });
  item(viewMenu_, "DELETE1", tr("DELETE") + Q("\tDel"),
       [this] { view_->textCursor().removeSelectedText(); });
  viewMenu_->addSeparator();
  item(viewMenu_, "SelectAll1", tr("SelectAll") + Q("\tCtrl+A"), [this] { view_->selectAll(); });
  viewMenu_->addSeparator();
  QMenu* special = viewMenu_->addMenu(tr("特殊操作"));
  special->setObjectName("N5");
  item(special, "N6", tr("文字 → アスキーコード変換"), [this] { controller_->N6Click(); });
  item(special, "N2", tr("アスキーコード → 文字変換"), [this] { controller_->N2Click(); });
  item(special, "N7", tr("反転"), [this] { controller_->N7Click(); });
  view_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view_, &QWidget::customContextMenuRequested, this,
          [this](QPoint at) { viewMenu_->popup(view_->viewport()->mapToGlobal(at)); });
}

void TForm1::BuildTray() {
  popupMenu1_ = new QMenu(this);
  popupMenu1_->setObjectName("PopupMenu1");
  QAction* exit1 = popupMenu1_->addAction(tr("終了") + Q("\tCtrl+Q"));
  exit1->setObjectName("Exit1");
  connect(exit1, &QAction::triggered, this, &TForm1::EndProgram);
  trayIcon1_ = new QSystemTrayIcon(ProgramIcon(), this);
  trayIcon1_->setObjectName("TrayIcon1");
  trayIcon1_->setToolTip(QStringLiteral("SUMLET"));
  trayIcon1_->setContextMenu(popupMenu1_);
  connect(trayIcon1_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) ShowFromOutside();
          });
  trayIcon1_->show();
}

void TForm1::FormCreate() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  const ScreenSize screen{primary->geometry().width(), primary->geometry().height()};
  const ScreenSize workArea{primary->availableGeometry().width(),
                            primary->availableGeometry().height()};
  FormSettings settings = LoadSettings(IniFile({}, ""), screen, workArea);
  if (const auto& folder = pages_.Folder()) {
    RemoveStaleTemporaryFiles(*folder);
    try {
      const IniFile ini(SettingsPath(*folder));
      settings = LoadSettings(ini, screen, workArea);
      ShowRecoveryNote(ini);
    } catch (const FileError& error) {
      // A settings file that cannot be read gives the defaults, as a missing one does.
      ShowNotice(tr("設定ファイルを読めません。既定の設定で始めます: %1").arg(Q(error.what())));
    }
  } else {
    ShowError(ErrorReportText(tr("設定とページを保存できる場所がありません: %1")
                                  .arg(Q(pages_.Problem().c_str()))
                                  .toStdString()));
  }
  setGeometry(InsideWorkArea(QRect(settings.left, settings.top, settings.width, settings.height),
                             primary->availableGeometry()));
  for (const auto& [member, control] : SettingControls()) {
    control->setProperty("checked", settings.*member);
  }
  // An entry whose program has gone (a moved portable copy, a removed package) would fail
  // at every login.
  try {
    RepairAutostart(settings.autostart, AutostartCommandHere(), SearchPath());
  } catch (const FileError& error) {
    ReportFileError(error);
  }
  // The desktop's own settings may have removed the entry since.
  panel5_->autostart->setChecked(settings.autostart && AutostartEntryExists());
  NoticeReport codePageReport(*noticeBar_);
  codePage_ =
      std::make_unique<TextCodePage>(TextCodePage::Open(settings.codePage, &codePageReport));
  pages_.SetCodePage(*codePage_);
  controller_ = std::make_unique<PadController>(
      engine_, *view_, PadServices{*this, *this, *this, *this, *codePage_});
  if (settings.trans) TransClick();
  // Resident without a notification area, a hidden window could never be brought back.
  if (!settings.stay || !TrayAvailable()) show();
  tabClick();
  {
    const QSignalBlocker quiet(tabControl1_);
    tabControl1_->setCurrentIndex(settings.nowTab);
  }
  currentPage_ = tabControl1_->currentIndex();
  // A page that cannot be read starts empty and read-only; the start goes on.
  LoadPageIntoPad(currentPage_);
  RegisterHotKeys();
  if (isVisible()) {
    activateWindow();
    FocusPad();
  }
}

// Each stored toggle and option with its control (a toolbar action or a check box); the
// defaults are FormSettings' own.
std::vector<std::pair<bool FormSettings::*, QObject*>> TForm1::SettingControls() const {
  return {
      {&FormSettings::dec, dec_},
      {&FormSettings::hex, hex_},
      {&FormSettings::bin, bin_},
      {&FormSettings::culc, culc_},
      {&FormSettings::trans, panel5_->trans},
      {&FormSettings::pittiri, panel5_->pittiri},
      {&FormSettings::stay, panel5_->stay},
      {&FormSettings::homeClear, panel5_->homeClear},
      {&FormSettings::tab, panel5_->tab},
      {&FormSettings::sepa, panel5_->sepa},
      {&FormSettings::autostart, panel5_->autostart},
  };
}

void TForm1::AutostartClick() {
  const bool on = panel5_->autostart->isChecked();
  try {
    SetAutostart(on, AutostartCommandHere());
  } catch (const FileError& error) {
    panel5_->autostart->setChecked(!on);
    ReportFileError(error);
  }
}

bool TForm1::FormCloseQuery(bool attended) {
  // A refused close keeps the program running, with its hotkeys.
  if (!StorePadAtClose(attended)) return false;
  ReleaseHotKeys();
  FormSettings settings;
  settings.nowTab = currentPage_;
  QRect bounds = geometry();
  // The size comes back at the next start, perhaps at another scale: never past the screen.
  bounds.setSize(bounds.size().boundedTo(QGuiApplication::primaryScreen()->geometry().size()));
  settings.top = bounds.top();
  settings.left = bounds.left();
  settings.width = bounds.width();
  settings.height = bounds.height();
  for (const auto& [member, control] : SettingControls()) {
    settings.*member = control->property("checked").toBool();
  }
  if (!pages_.Folder()) return true;
  try {
    IniFile ini(SettingsPath(*pages_.Folder()));
    SaveSettings(ini, settings);
    // The next start names the recovery file, once.
    if (recovered_) {
      ini.SetString("Tool", kRecoveredKey, recovered_->string());
    } else if (ini.GetString("Tool", kRecoveredKey)) {
      ini.SetString("Tool", kRecoveredKey, "");
    }
    ini.Save();
  } catch (const FileError&) {
    // A settings file that cannot be read or written is left as it was.
  }
  return true;
}

void TForm1::EndProgram() {
  EndProgramAs(true);
}

void TForm1::EndProgramUnattended() {
  EndProgramAs(false);
}

void TForm1::SaveBeforeForcedEnd() {
  if (closed_) return;
  closed_ = true;
  FormCloseQuery(false);
}

void TForm1::EndProgramAs(bool attended) {
  if (!closed_) {
    if (!FormCloseQuery(attended)) {
      AfterDialog();  // the question is gone: the keys are the pad's again
      return;
    }
    // Qt closes the window on the way out: that close must not ask again.
    closed_ = true;
  }
  QCoreApplication::quit();
}

void TForm1::ShowFromOutside() {
  show();
  raise();
  activateWindow();
  FocusPad();
}

void TForm1::FocusPad() {
  // Also on a hidden window: the pad has the focus once the window is active.
  view_->setFocus(Qt::OtherFocusReason);
}

QWidget* TForm1::PanelWithFocus() const {
  QWidget* focus = QApplication::focusWidget();
  if (!focus) return nullptr;
  for (QWidget* panel : {static_cast<QWidget*>(panel5_), static_cast<QWidget*>(panel2_)}) {
    if (panel->isAncestorOf(focus)) return panel;
  }
  return nullptr;
}

void TForm1::PanelKey(QAction* toggle, QWidget* panel) {
  if (toggle->isChecked() && PanelWithFocus() == panel) {
    toggle->setChecked(false);  // the pad takes the keys back
    return;
  }
  toggle->setChecked(true);
  FocusInPanel(panel, true);
}

void TForm1::FocusInPanel(QWidget* panel, bool forward) {
  std::vector<QWidget*> controls;
  for (QWidget* widget = panel->nextInFocusChain(); widget != panel;
       widget = widget->nextInFocusChain()) {
    if (panel->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) &&
        widget->isEnabled() && widget->isVisibleTo(panel)) {
      controls.push_back(widget);
    }
  }
  if (controls.empty()) return;
  const auto at = std::find(controls.begin(), controls.end(), QApplication::focusWidget());
  std::size_t next = 0;
  if (at != controls.end()) {
    const std::size_t here = at - controls.begin();
    next = forward ? (here + 1) % controls.size() : (here + controls.size() - 1) % controls.size();
  }
  controls[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void TForm1::AfterDialog() {
  if (!isVisible() || closed_) return;
  raise();
  activateWindow();
  FocusPad();
}

bool TForm1::TrayAvailable() const {
  return trayCheck_ && trayCheck_();
}

void TForm1::HookHotKey(THookHotKey*, int index) {
  if (index == 1) {
    ToggleVisible();
  } else if (index == 2) {
    CalculateInPlace();
  }
}

void TForm1::ToggleVisible() {
  if (isVisible()) {
    hide();
  } else {
    ShowFromOutside();
  }
}

void TForm1::LoadPageIntoPad(int page) {
  pages_.Open(page);
  ShowCurrentPage();
}

void TForm1::ShowCurrentPage() {
  PageFile& page = pages_.Current();
  view_->SetPadText(page.text);
  if (page.editable && view_->PadText() != page.text) {
    // The editor would change the text: written back, the page would change where nobody
    // touched it.
    page.editable = false;
    page.problem = tr("エディタでは元の内容を保てないページです").toStdString();
    page.text = view_->PadText();
  }
  view_->SetReadOnlyPage(!page.editable);
  view_->moveCursor(QTextCursor::End);
  if (!page.editable) {
    const QString problem = Q(page.problem.c_str());
    // Said once, on the bar: nothing needs an answer.
    ShowNotice(tr("ページ %1: %2 (読み取り専用)").arg(currentPage_).arg(problem));
  }
}

bool TForm1::StorePad() {
  // A page that cannot be stored keeps its text in the pad, with the reason shown.
  try {
    pages_.Store(view_->PadText());
    return true;
  } catch (const FileError& error) {
    ReportFileError(error);
    return false;
  }
}

bool TForm1::StorePadAtClose(bool attended) {
  std::string why;
  std::string whyInEnglish;  // standard error speaks English in every language
  try {
    pages_.StoreAtClose(view_->PadText());
    return true;
  } catch (const FileError& error) {
    why = error.what();
    whyInEnglish = error.English();
  }
  if (!pages_.Folder()) {
    // Saving this page elsewhere would still lose the other pages, which live in memory.
    ShowError(ErrorReportText(why));
    return false;
  }
  if (attended) {
    const auto path = askUnwritable_ ? askUnwritable_(why) : AskWhereToSaveUnwritablePage(why);
    return path && SavePadTo(*path);
  }
  try {
    recovered_ = WriteRecoveryFile(*pages_.Folder(), currentPage_,
                                   RescueBytes(PagePath(*pages_.Folder(), currentPage_)));
    std::cerr << "sumlet: " << whyInEnglish << "\nsumlet: the text of the page is in "
              << *recovered_ << "\n";
    return true;
  } catch (const FileError& error) {
    ShowError(ErrorReportText(
        (tr(kNotRecoveredError) + Q(why.c_str()) + Q(" / ") + Q(error.what())).toStdString()));
    return false;
  }
}

std::string TForm1::RescueBytes(const std::filesystem::path& path) const {
  const std::string text = view_->PadText();
  try {
    return PageBytes(pages_.Current(), text, *codePage_, path);
  } catch (const FileError&) {
    // The page's code page cannot hold the text: kept as the pad shows it rather than lost.
    return text;
  }
}

void TForm1::ShowRecoveryNote(const IniFile& settings) {
  const auto recovered = settings.GetString("Tool", kRecoveredKey);
  if (!recovered || recovered->empty()) return;
  ShowNotice(tr(kRecoveredNotice) + QString::fromStdString(*recovered));
  std::cerr << "sumlet: the page that could not be written at the last close is in " << *recovered
            << "\n";
}

bool TForm1::SavePadTo(const std::filesystem::path& path) {
  try {
    WriteFileAtomically(path, RescueBytes(path));
    return true;
  } catch (const FileError& error) {
    ReportFileError(error);
    return false;
  }
}

void TForm1::ReportFileError(const std::exception& error) {
  ShowError(ErrorReportText(error.what()));
}

void TForm1::TabControl1Change() {
  if (!StorePad()) return;  // the pad keeps its text and its page
  carets_[currentPage_] = view_->textCursor().position();
  view_->SetPadText("");
  currentPage_ = tabControl1_->currentIndex();
  LoadPageIntoPad(currentPage_);
  if (const int caret = carets_[currentPage_]; caret >= 0) {
    QTextCursor cursor = view_->textCursor();
    cursor.setPosition(std::min(caret, view_->document()->characterCount() - 1));
    view_->setTextCursor(cursor);
  }
  FocusPad();
}

void TForm1::tabClick() {
  tabControl1_->setVisible(panel5_->tab->isChecked());
  FocusPad();
}

void TForm1::TransClick() {
  if (panel5_->trans->isChecked()) {
    hantou_.ChangeMode(this);
  } else {
    hantou_.ChangeOrg(this);
  }
}

void TForm1::ApplicationEvents1Activate() {
  if (!panel5_->trans->isChecked()) return;
  hantou_.SetAlpha(kOpaque);
  hantou_.Ref(this);
}

void TForm1::ApplicationEvents1Deactivate() {
  if (!panel5_->trans->isChecked()) return;
  hantou_.SetAlpha(kBackgroundAlpha);
  hantou_.Ref(this);
}

void TForm1::SpeedButton1Click() {
  if (panel5_->stay->isChecked() && TrayAvailable()) {
    hide();
  } else {
    EndProgram();
  }
}

void TForm1::ClearClick() {
  view_->ClearAsEdit();
}

void TForm1::HomeKeyClear() {
  const bool hadText = !view_->isReadOnly() && !view_->document()->isEmpty();
  ClearClick();
  // A user who only wanted the start of the line learns how to get the page back.
  if (hadText) ShowNotice(tr(kHomeClearedNotice));
}

namespace {

// "text file(*.txt)" first, then "all"; a name typed without extension gets ".txt".
std::optional<std::filesystem::path> AskForFile(QWidget* parent, QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  // The patterns stay out of the captions, which read as they always have; "*" is every
  // file here, as "*.*" was.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters({QStringLiteral("text file(*.txt) (*.txt)"), QStringLiteral("all (*)")});
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  if (!accepted) return {};
  return dialog.selectedFiles().first().toStdString();
}

}  // namespace

void TForm1::FileOpenClick() {
  if (view_->isReadOnly()) {
    ShowError(ErrorReportText(tr("このページは読み取り専用です").toStdString()));
    return;
  }
  const auto path = AskForFile(this, QFileDialog::AcceptOpen);
  AfterDialog();
  if (!path) return;
  try {
    // The page takes the file as it is: unchanged, it is written as the file's own bytes.
    pages_.Current() = LoadPage(*path, *codePage_);
    ShowCurrentPage();
  } catch (const FileError& error) {
    ReportFileError(error);
  }
}

void TForm1::FileSaveClick() {
  const auto path = AskForFile(this, QFileDialog::AcceptSave);
  AfterDialog();
  if (path) SavePadTo(*path);
}

std::optional<std::filesystem::path> TForm1::AskWhereToSaveUnwritablePage(const std::string& why) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Sumlet"),
                  QString::fromUtf8(why) + QStringLiteral("\n\n") + tr(kUnwritablePageQuestion),
                  QMessageBox::NoButton, this);
  QPushButton* save = box.addButton(tr(kSaveElsewhereButton), QMessageBox::AcceptRole);
  box.setDefaultButton(save);
  box.setEscapeButton(box.addButton(tr(kStayButton), QMessageBox::RejectRole));
  box.exec();
  if (box.clickedButton() != save) return std::nullopt;
  return AskForFile(this, QFileDialog::AcceptSave);
}

void TForm1::ToolButton2Click() {
  for (const char* line : kQuickHelp) PadAddLine(*view_, tr(line).toStdString());
  for (const std::string& line : HotKeyHelpLines()) PadAddLine(*view_, line);
}

bool TForm1::ApplicationEvents1ShortCut(int key, Qt::KeyboardModifiers modifiers, bool keypad) {
  bool handled = false;
  if (modifiers & Qt::ControlModifier) {
    const bool homeClear = panel5_->homeClear->isChecked();
    if (key == Qt::Key_N && !homeClear) {
      ClearClick();
      handled = true;
    }
    if (key == Qt::Key_B) {
      bin_->toggle();
      handled = true;
    }
    if (key == Qt::Key_H) {
      hex_->toggle();
      handled = true;
    }
    if (key == Qt::Key_D) {
      dec_->toggle();
      handled = true;
    }
    // Ctrl+T and Ctrl+digit act and still reach the pad, as they did in the original edit.
    if (key == Qt::Key_T) {
      panel5_->tab->toggle();
      tabClick();
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9 && !keypad) {
      const QSignalBlocker quiet(tabControl1_);
      tabControl1_->setCurrentIndex(key - Qt::Key_0);
      TabControl1Change();
    }
  }
  if (key == Qt::Key_Home && panel5_->homeClear->isChecked()) {
    HomeKeyClear();
    handled = true;
  }
  return handled;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  // A key goes first to the focus widget (or, without one, to the window) and travels up
  // to the parents while ignored: act once, at the first.
  QWidget* focus = QApplication::focusWidget();
  if (watched != (focus ? focus : static_cast<QWidget*>(watched)->window())) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (ApplicationEvents1ShortCut(key->key(), QGuiApplication::queryKeyboardModifiers(),
                                 key->modifiers() & Qt::KeypadModifier)) {
    return true;
  }
  // The command keys act only in this window, not in its dialogs and menus.
  return static_cast<QWidget*>(watched)->window() == this &&
         CommandKey(key->key(), key->modifiers());
}

bool TForm1::CommandKey(int key, Qt::KeyboardModifiers modifiers) {
  const Qt::KeyboardModifiers mods =
      modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  if (mods == Qt::ControlModifier && key == Qt::Key_O) {
    FileOpenClick();
  } else if (mods == Qt::ControlModifier && key == Qt::Key_S) {
    FileSaveClick();
  } else if (mods == Qt::NoModifier && key == Qt::Key_F1) {
    ToolButton2Click();
  } else if (mods == Qt::ControlModifier && key == Qt::Key_Q) {
    EndProgram();
  } else if (mods == Qt::NoModifier && key == Qt::Key_F2) {
    PanelKey(toolButton3_, panel5_);
  } else if (mods == Qt::NoModifier && key == Qt::Key_F3) {
    PanelKey(hensu_, panel2_);
  } else if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && PanelWithFocus() &&
             !(mods & ~Qt::ShiftModifier)) {
    // Round the open panel: Tab in the pad stays a character of the text.
    FocusInPanel(PanelWithFocus(), key == Qt::Key_Tab && mods == Qt::NoModifier);
  } else if (mods == Qt::NoModifier && key == Qt::Key_Escape) {
    if (PanelWithFocus()) {
      FocusPad();
      return true;
    }
    // With a selection, Escape belongs to the edit.
    if (view_->textCursor().hasSelection()) return false;
    hide();
  } else if ((mods == Qt::NoModifier && key == Qt::Key_Menu) ||
             (mods == Qt::ShiftModifier && key == Qt::Key_F10)) {
    // The pad's menu, at the caret; a field of the variables panel keeps its own.
    if (QApplication::focusWidget() != view_) return false;
    viewMenu_->popup(view_->viewport()->mapToGlobal(view_->cursorRect().bottomLeft()));
  } else {
    return false;
  }
  return true;
}

QPoint TForm1::Snapped(QPoint wanted) const {
  if (!panel5_->pittiri->isChecked()) return wanted;
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const Point snapped =
      SnapToWorkArea({wanted.x(), wanted.y()}, width(), height(),
                     {area.left(), area.top(), area.right() + 1, area.bottom() + 1});
  return {snapped.x, snapped.y};
}

void TForm1::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // Moves that did not come through the title strip (the window manager, a resize from
  // the left or top) snap afterwards.
  if (snapping_) return;
  const QPoint snapped = Snapped(pos());
  if (snapped != pos()) {
    snapping_ = true;
    move(snapped);
    snapping_ = false;
  }
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (closed_) {
    event->accept();  // the program is ending
    return;
  }
  // A close from outside (the window manager) ends the program like "終了": through the
  // close query, which keeps the program open when the page cannot be written.
  event->ignore();
  EndProgram();
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FocusPad();
  // After the map request, so that the window manager knows the window by then.
  QTimer::singleShot(0, this, [this] { KeepOffTaskbar(this); });
}

void TForm1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && toolBar_) PaintGlyphs();
}

bool TForm1::event(QEvent* event) {
  // Activated with no focus inside (a click on the title strip, the window manager), the
  // keys still go to the pad.
  if (event->type() == QEvent::WindowActivate && !focusWidget()) FocusPad();
  return QWidget::event(event);
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  panel5_->PlaceIn(panel5_->parentWidget()->size());
}

void TForm1::mousePressEvent(QMouseEvent* event) {
  const Qt::Edges edges = EdgesAt(this, event->position().toPoint());
  if (event->button() == Qt::LeftButton && edges && windowHandle()) {
    windowHandle()->startSystemResize(edges);
  }
}

void TForm1::mouseMoveEvent(QMouseEvent* event) {
  const Qt::Edges edges = EdgesAt(this, event->position().toPoint());
  if ((edges & (Qt::LeftEdge | Qt::RightEdge)) && (edges & (Qt::TopEdge | Qt::BottomEdge))) {
    const bool falling =
        edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
    setCursor(falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
  } else if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
    setCursor(Qt::SizeHorCursor);
  } else if (edges) {
    setCursor(Qt::SizeVerCursor);
  } else {
    unsetCursor();
  }
}

std::filesystem::path TForm1::SettingsFile() const {
  if (!pages_.Folder()) throw FileError(pages_.Problem());
  return SettingsPath(*pages_.Folder());
}

void TForm1::ShowError(const std::string& text) {
  if (errorSink_) {
    errorSink_(text);
    return;
  }
  if (QThread::currentThread()->loopLevel() == 0) {
    // A box before the event loop runs would hold up the start, and Qt drops a quit asked
    // for meanwhile (SIGTERM): the box waits for the loop.
    QTimer::singleShot(0, this, [this, text] { ShowError(text); });
    return;
  }
  QMessageBox::critical(this, QStringLiteral("Sumlet"), QString::fromUtf8(text));
  AfterDialog();
}

void TForm1::ProcessPendingMessages() {
  QCoreApplication::processEvents();
}

bool TForm1::ShiftPressed() const {
  return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

void TForm1::Clear() {
  sumlet_->clear();
  result_->clear();
}

void TForm1::PasteIntoSumlet() {
  if (portalClipboard_) {
    sumlet_->insert(portalClipboard_->ReadText());
  } else {
    sumlet_->paste();
  }
}

std::string TForm1::SumletText() const {
  return Text(sumlet_);
}

void TForm1::SetResultText(const std::string& text) {
  result_->setText(QString::fromUtf8(text));
}

void TForm1::CopyResult() {
  result_->selectAll();
  if (portalClipboard_) {
    portalClipboard_->SetText(result_->selectedText());
  } else {
    result_->copy();
  }
}

FormState TForm1::ReadForm() const {
  FormState form;
  form.dec = dec_->isChecked();
  form.hex = hex_->isChecked();
  form.bin = bin_->isChecked();
  form.sepa = panel5_->sepa->isChecked();
  form.culc = culc_->isChecked();
  for (int i = 0; i < 6; ++i) form.fields[i] = Text(panel2_->fields[i]);
  form.min = Text(panel2_->min);
  form.max = Text(panel2_->max);
  return form;
}

}  // namespace sumlet
