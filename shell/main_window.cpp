/*
 * Builds a frameless window that stays on top, made of a title strip, a toolbar, a notice bar and
 * the pad with its side panels, and passes events on to helper objects that do the work. The
 * constructor only assembles and connects the parts; FormCreate must follow it, since that reads
 * the stored settings, opens the page and registers the hotkeys. The check boxes and toolbar
 * actions hold the options themselves: settings are copied into them at the start and out of them
 * at the close. Ending the program goes through FormCloseQuery, and closed_ records that this step
 * is done, so that it is not repeated.
 */
#include "shell/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "base/texts.h"
#include "pad/pad_engine.h"
#include "shell/command_bars.h"
#include "shell/command_keys.h"
#include "shell/fonts.h"
#include "shell/glyphs.h"
#include "shell/notice_bar.h"
#include "shell/options_panel.h"
#include "shell/pad_view.h"
#include "shell/quick_help.h"
#include "shell/session_notices.h"
#include "shell/title_strip.h"
#include "shell/ui_texts.h"
#include "shell/variables_panel.h"
#include "shell/window_frame.h"
#include "shell/window_hot_keys.h"
#include "shell/window_options.h"
#include "shell/window_placement_check.h"
#include "shell/window_services.h"
#include "shell/window_tray.h"
#include "shell/x11/x11_window_state.h"

namespace sumlet {
namespace {

// The code page's report goes to the notice bar: the start goes on with UTF-8.
class NoticeReport : public ErrorReport {
 public:
  explicit NoticeReport(NoticeBar& bar) : bar_(bar) {}
  void ShowError(const std::string& text) override { bar_.ShowOnce(QString::fromUtf8(text)); }

 private:
  // Not owned: the bar must outlive the report, which FormCreate makes as a local variable.
  NoticeBar& bar_;
};

}  // namespace

// The global hotkeys: the X11 grabs and the desktop portal's shortcuts are made from these
// rows, and a press of either runs the row's handler.
HotKeyTable TForm1::HotKeyRows() {
  // The handlers look up hotKeys_ when a key is pressed, not when the rows are made. That matters
  // because the constructor builds these rows as an argument for the very object that hotKeys_
  // will point to.
  return {
      {1, "show-hide", 0x0013 /* Pause */, kShowHideDescription, [this] { ToggleVisible(); }},
      {2, "calculate-in-place", 0x2013 /* Shift+Pause */, kInPlaceDescription,
       [this] { hotKeys_->CalculateInPlace(); }},
  };
}

// The order of the steps matters: each helper takes references or pointers to parts made before
// it, so moving a step up can hand out a null pointer.
TForm1::TForm1(std::optional<std::filesystem::path> folder, std::string storageProblem)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("TForm1");
  setWindowTitle(QStringLiteral("SUMLET"));
  setWindowIcon(ProgramIcon());
  // Without tracking, Qt reports mouse moves only while a button is held, and mouseMoveEvent would
  // not hear of a pointer that merely passes over the border.
  setMouseTracking(true);
  resize(kDefaultWidth, kDefaultHeight);

  SetUpPadEngine(engine_, texts::ProgramLanguage());
  engine_.SetHelpPresenter([this](const std::string& text) {
    QMessageBox::information(this, QStringLiteral("Sumlet"), QString::fromUtf8(text));
    AfterDialog();
  });
  // Creates view_, panel2_, panel5_, the tabs and the bars, which the lines below dereference.
  BuildLayout();
  services_ = std::make_unique<WindowServices>(*this, parts_, [this] { AfterDialog(); });
  options_ = std::make_unique<WindowOptions>(*this, *panel5_, *services_);

  const auto notice = [this](const QString& text) { ShowNotice(text); };
  services_->SetNotice(notice);
  // Must exist before the controller, which is given storage_->CodePage(). The folder and the
  // problem text are moved from here and are not usable afterwards.
  storage_ = std::make_unique<PadStorage>(
      StorageHost{this, *view_, *services_, notice, [this] { AfterDialog(); }}, std::move(folder),
      std::move(storageProblem));
  // The code page is the settings' from FormCreate on.
  controller_ = std::make_unique<PadController>(
      engine_, *view_,
      PadServices{*services_, *services_, *services_, storage_->CodePage(),
                  [this](const std::string& text) { ShowNotice(QString::fromUtf8(text)); }});
  // Assigns the whole structure, so a field set earlier would be lost. viewMenu is therefore
  // filled in later, by BuildViewMenu.
  parts_ = {.form = this,
            .view = view_,
            .controller = controller_.get(),
            .options = panel5_,
            .variables = panel2_,
            .tabs = tabControl1_};
  commands_ = std::make_unique<CommandBars>(parts_, WindowCommands());
  commands_->BuildToolBar(toolBar_);
  BuildViewMenu();
  tray_ = new WindowTray(this, *commands_, [this] { ShowFromOutside(); });
  // Narrower, the toolbar would put buttons out of sight and the options would not fit.
  setMinimumWidth(std::max(toolBar_->sizeHint().width(), panel5_->sizeHint().width()) +
                  2 * WindowFrame::kBorder);

  hotKeys_ = new WindowHotKeys(
      HotKeyHost{.window = this,
                 .engine = engine_,
                 .pump = *services_,
                 .form = *services_,
                 .reportError =
                     [this](const std::string& message) { ShowError(ErrorReportText(message)); },
                 .notice = notice,
                 .trayTip = [this](const QString& tip) { tray_->SetToolTip(tip); },
                 .settingsFile = [this] { return storage_->SettingsFile(); }},
      HotKeyRows());
  new WindowPlacementCheck(this, notice);

  view_->SetKeyPressHandler(
      [this](char& key, bool shift) { controller_->ViewKeyPress(key, shift); });
  connect(panel2_->loopButton, &QPushButton::clicked, this,
          [this] { controller_->Button1Click(); });
  connect(titleStrip_->closeButton(), &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
  // These three boxes use clicked, which Qt emits for the user's clicks but not when code sets the
  // box. Loading the settings therefore does not run their handlers, and FormCreate calls
  // TransClick and tabClick itself.
  connect(panel5_->trans, &QCheckBox::clicked, this, &TForm1::TransClick);
  connect(panel5_->autostart, &QCheckBox::clicked, this, &TForm1::AutostartClick);
  connect(panel5_->tab, &QCheckBox::clicked, this, &TForm1::tabClick);
  // Qt also emits this when code changes the index. A change to the page that is already current
  // needs no switch and is skipped.
  connect(tabControl1_, &QTabBar::currentChanged, this, [this](int index) {
    if (index != CurrentPage()) TabControl1Change();
  });
  // A click on the tab already selected emits no currentChanged, so it is handled here. A click on
  // another tab fails this test and arrives through the connection above.
  connect(tabControl1_, &QTabBar::tabBarClicked, this, [this](int index) {
    if (index == tabControl1_->currentIndex()) TabControl1Change();
  });
  // Uses toggled, not clicked, so that the hints also follow the stored value when FormCreate sets
  // the box.
  connect(panel5_->homeClear, &QCheckBox::toggled, this, [this] { commands_->ShowKeyHints(); });
  // "Ctrl+Z brings it back" holds only while it does.
  connect(view_, &PadView::ClearUndoGone, this,
          [this] { noticeBar_->Withdraw(WindowTr(kHomeClearedNotice)); });
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
    if (s == Qt::ApplicationActive) {
      ApplicationEvents1Activate();
    } else {
      ApplicationEvents1Deactivate();
    }
  });
  keys_ = new CommandKeys(this, parts_, WindowCommands());
}

// The helpers held by unique_ptr are destroyed before the QWidget base deletes the child widgets,
// so the widgets they refer to still exist while they go.
TForm1::~TForm1() {
  delete keys_;  // no key reaches the commands while the window goes
}

void TForm1::BuildLayout() {
  auto* outer = new QVBoxLayout(this);
  // The margins keep the children off the outermost strip, so that mouse events there reach the
  // window itself and, through it, frame_.
  outer->setContentsMargins(WindowFrame::kBorder, WindowFrame::kBorder, WindowFrame::kBorder,
                            WindowFrame::kBorder);
  outer->setSpacing(0);
  titleStrip_ = new TitleStrip(this);
  titleStrip_->SetPlacement([this](QPoint wanted) { return frame_.Snapped(wanted); });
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
  // The labels count from 0, so a tab's index is its page number. Adding the first tab makes it
  // current and emits currentChanged; nothing is connected yet at this point.
  for (int i = 0; i < PageStore::kPages; ++i) tabControl1_->addTab(QString::number(i));
  tabControl1_->hide();
  // A click on a tab must not take the keyboard from the pad.
  tabControl1_->setFocusPolicy(Qt::NoFocus);
  row->addWidget(panel2_);
  row->addWidget(view_, 1);
  row->addWidget(tabControl1_, 0, Qt::AlignTop);
  outer->addWidget(panel1, 1);
  // A child of panel1 but not in its row layout, so it lies over the pad instead of pushing it
  // aside. No layout places it; resizeEvent does.
  panel5_ = new OptionsPanel(panel1);
  panel5_->hide();
  panel5_->raise();
}

void TForm1::BuildViewMenu() {
  viewMenu_ = new QMenu(this);
  viewMenu_->setObjectName("ViewMenu");
  // Set before BuildMenu and after the constructor has filled parts_, whose assignment would clear
  // it.
  parts_.viewMenu = viewMenu_;
  commands_->BuildMenu(viewMenu_, Place::kViewMenu);
  view_->setContextMenuPolicy(Qt::CustomContextMenu);
  // A scroll area reports this position in its viewport's coordinates, hence the mapping from the
  // viewport and not from the view.
  connect(view_, &QWidget::customContextMenuRequested, this,
          [this](QPoint at) { viewMenu_->popup(view_->viewport()->mapToGlobal(at)); });
}

void TForm1::FormCreate() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  const ScreenSize screen{primary->geometry().width(), primary->geometry().height()};
  const ScreenSize workArea{primary->availableGeometry().width(),
                            primary->availableGeometry().height()};
  const FormSettings settings = storage_->ReadSettings(screen, workArea);
  // A position stored on a larger or different screen could lie out of reach, so the rectangle is
  // fitted into the primary screen's work area first.
  setGeometry(WindowFrame::InsideWorkArea(
      QRect(settings.left, settings.top, settings.width, settings.height),
      primary->availableGeometry()));
  // Actions and check boxes share no class with a checked setter, but both have the "checked"
  // property, so one loop serves them all.
  for (const auto& [member, control] : SettingControls()) {
    control->setProperty("checked", settings.*member);
  }
  options_->RepairAutostart(settings.autostart);
  NoticeReport codePageReport(*noticeBar_);
  storage_->UseCodePage(settings.codePage, codePageReport);
  // Setting the property emitted no clicked signal, so the handler is called by hand.
  if (settings.trans) TransClick();
  // Resident without a notification area, a hidden window could never be brought back.
  if (!settings.stay || !tray_->Available()) show();
  tabClick();
  {
    // Unblocked, restoring the tab could run TabControl1Change, and so SwitchTo, before Open below
    // has read the first page.
    const QSignalBlocker quiet(tabControl1_);
    tabControl1_->setCurrentIndex(settings.nowTab);
  }
  // A page that cannot be read starts empty and read-only; the start goes on.
  storage_->Open(tabControl1_->currentIndex());
  hotKeys_->Register();
  // A start that stays hidden in the notification area takes no focus from other programs.
  if (isVisible()) {
    activateWindow();
    FocusPad();
  }
}

// Each stored toggle and option with its control (a toolbar action or a check box); the
// defaults are FormSettings' own.
std::vector<std::pair<bool FormSettings::*, QObject*>> TForm1::SettingControls() const {
  // FormCreate and FormCloseQuery both walk this list, one to load and one to save, so a row added
  // here is handled in both directions. Its control needs a "checked" property.
  return {
      {&FormSettings::dec, parts_.Action("dec")},
      {&FormSettings::hex, parts_.Action("hex")},
      {&FormSettings::bin, parts_.Action("bin")},
      {&FormSettings::culc, parts_.Action("culc")},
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
  options_->AutostartChanged();
}

// Stores the page first and, if that is refused, returns false before the hotkeys are released or
// the settings written. `attended` is passed on to StoreAtClose; it is false for the unattended
// and the forced end.
bool TForm1::FormCloseQuery(bool attended) {
  // A refused close keeps the program running, with its hotkeys.
  if (!storage_->StoreAtClose(attended)) return false;
  hotKeys_->Release();
  FormSettings settings;
  settings.nowTab = CurrentPage();
  const QRect bounds = frame_.BoundsToSave();
  settings.top = bounds.top();
  settings.left = bounds.left();
  settings.width = bounds.width();
  settings.height = bounds.height();
  for (const auto& [member, control] : SettingControls()) {
    settings.*member = control->property("checked").toBool();
  }
  storage_->WriteSettings(settings);
  return true;
}

void TForm1::SetUnwritablePageAsker(UnwritablePageAsker asker) {
  storage_->SetUnwritablePageAsker(std::move(asker));
}

void TForm1::EndProgram() {
  EndProgramAs(true);
}

// A refused store still keeps the program running here; only SaveBeforeForcedEnd disregards the
// answer.
void TForm1::EndProgramUnattended() {
  EndProgramAs(false);
}

void TForm1::SaveBeforeForcedEnd() {
  if (closed_) return;
  // Set before the store, unlike in EndProgramAs, because this end cannot be refused: a close
  // event or a second call arriving meanwhile must not store again.
  closed_ = true;
  FormCloseQuery(false);
}

// After a refusal closed_ stays false, so the next attempt goes through the close query again.
// Once it is true, a further call goes straight to quit.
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

void TForm1::ToggleVisible() {
  if (isVisible()) {
    hide();
  } else {
    ShowFromOutside();
  }
}

void TForm1::FocusPad() {
  // Also on a hidden window: the pad has the focus once the window is active.
  view_->setFocus(Qt::OtherFocusReason);
}

// A hidden window stays as it is after a dialog, and one that is already closing does not pull the
// focus back.
void TForm1::AfterDialog() {
  if (!isVisible() || closed_) return;
  raise();
  activateWindow();
  FocusPad();
}

void TForm1::SetTrayCheck(std::function<bool()> check) {
  tray_->SetCheck(std::move(check));
}

void TForm1::ShowNotice(const QString& text) {
  noticeBar_->ShowOnce(text);
}

void TForm1::HookHotKey(THookHotKey*, int index) {
  hotKeys_->Run(index);
}

THookHotKey* TForm1::Hook() const {
  return hotKeys_->Hook();
}

PortalHotKeys* TForm1::PortalHook() const {
  return hotKeys_->PortalHook();
}

bool TForm1::ApplicationEvents1ShortCut(int key, Qt::KeyboardModifiers modifiers, bool keypad) {
  return keys_->ProgramKey(key, modifiers, keypad);
}

bool TForm1::CommandKey(int key, Qt::KeyboardModifiers modifiers) {
  return keys_->WindowKey(key, modifiers);
}

void TForm1::TabControl1Change() {
  // The focus moves to the pad only when SwitchTo reports success.
  if (storage_->SwitchTo(tabControl1_->currentIndex())) FocusPad();
}

void TForm1::tabClick() {
  tabControl1_->setVisible(panel5_->tab->isChecked());
  FocusPad();
}

void TForm1::TransClick() {
  options_->TransChanged();
}

void TForm1::ApplicationEvents1Activate() {
  options_->ApplicationActive(true);
}

void TForm1::ApplicationEvents1Deactivate() {
  options_->ApplicationActive(false);
}

void TForm1::SpeedButton1Click() {
  // The same condition as for a hidden start in FormCreate: the window hides only if the
  // notification area can bring it back, otherwise the button ends the program.
  if (panel5_->stay->isChecked() && tray_->Available()) {
    hide();
  } else {
    EndProgram();
  }
}

void TForm1::ClearClick() {
  view_->ClearAsEdit();
}

void TForm1::FileOpenClick() {
  storage_->OpenFile();
}

void TForm1::FileSaveClick() {
  storage_->SaveFile();
}

void TForm1::ToolButton2Click() {
  for (const std::string& line : QuickHelpLines()) PadAddLine(*view_, line);
  for (const std::string& line : hotKeys_->HelpLines()) PadAddLine(*view_, line);
}

void TForm1::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  frame_.Moved();
}

// Runs twice in a normal close from outside: the first event is ignored and starts EndProgram,
// whose quit closes the window again, now with closed_ set, and that event is accepted.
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
  // Change events can arrive during construction, before commands_ exists. Icons from ToolbarGlyph
  // keep the palette they were made with, so a new theme needs them painted again.
  if (event->type() == QEvent::PaletteChange && commands_) commands_->PaintGlyphs(palette());
}

// focusWidget() also names the child that would regain the focus, so a field that had it before
// the window was left keeps it.
bool TForm1::event(QEvent* event) {
  // Activated with no focus inside (a click on the title strip, the window manager), the
  // keys still go to the pad.
  if (event->type() == QEvent::WindowActivate && !focusWidget()) FocusPad();
  return QWidget::event(event);
}

// The constructor's resize() comes before panel5_ exists, but Qt holds the event back until a
// hidden window is shown, so the pointer is set by then.
void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  panel5_->PlaceIn(panel5_->parentWidget()->size());
}

void TForm1::mousePressEvent(QMouseEvent* event) {
  frame_.MousePressed(*event);
}

void TForm1::mouseMoveEvent(QMouseEvent* event) {
  frame_.MouseMoved(*event);
}

void TForm1::ShowError(const std::string& text) {
  services_->ShowError(text);
}

void TForm1::SetErrorSink(std::function<void(const std::string&)> sink) {
  services_->SetErrorSink(std::move(sink));
}

bool TForm1::Snaps() const {
  // Read from the check box at each call, so a change of the option counts at once.
  return panel5_->pittiri->isChecked();
}

}  // namespace sumlet
