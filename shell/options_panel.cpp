#include "shell/options_panel.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace sumlet {

OptionsPanel::OptionsPanel(QWidget* parent) : QFrame(parent) {
  setObjectName("Panel5");
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setAutoFillBackground(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 6, 8, 6);
  column->setSpacing(1);
  auto add = [this, column](const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption, this);
    box->setObjectName(name);
    // A click ticks the option and leaves the keyboard where it was (the pad); Tab reaches it.
    box->setFocusPolicy(Qt::TabFocus);
    column->addWidget(box);
    return box;
  };
  trans = add("Trans", tr("バックグランド時半透明"));
  pittiri = add("Pittiri", tr("画面端に吸着する"));
  stay = add("Stay", tr("常駐する"));
  // Rich text, so that the tip wraps instead of running wider than the window.
  stay->setToolTip(QStringLiteral("<p>%1</p>")
                       .arg(tr("閉じるボタンで通知領域 (トレイ) "
                               "に隠れます。通知領域のないデスクトップでは起動時に"
                               "ウィンドウを表示し、閉じるボタンで終了します")
                                .toHtmlEscaped()));
  homeClear = add("HomeClear", tr("HOMEキーで画面クリア"));
  tab = add("tab", tr("TAB画面"));
  sepa = add("sepa", tr("出力はカンマ区切り"));
  autostart = add("Autostart", tr("ログイン時に起動する"));
  resize(sizeHint());
}

void OptionsPanel::PlaceIn(QSize area) {
  resize(sizeHint());
  // At its usual place while it fits; moved left in a narrow window rather than cut.
  move(std::max(0, std::min(kOptionsPanelLeft, area.width() - width())), 0);
}

}  // namespace sumlet
