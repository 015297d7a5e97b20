#include "shell/options_panel.h"

#include <QCheckBox>

namespace sumlet {
namespace {

// Six options of 17 pixels from y = 8, and the autostart option below them.
constexpr int kHeight = 131;

}  // namespace

OptionsPanel::OptionsPanel(QWidget* parent) : QFrame(parent) {
  setObjectName("Panel5");
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setAutoFillBackground(true);
  setGeometry(kOptionsPanelLeft, 0, 153, kHeight);
  auto add = [this](const char* name, const QString& caption, int y, int width) {
    auto* box = new QCheckBox(caption, this);
    box->setObjectName(name);
    box->setGeometry(8, y, std::max(width, box->sizeHint().width()), 17);
    return box;
  };
  trans = add("Trans", tr("バックグランド時半透明"), 8, 141);
  pittiri = add("Pittiri", tr("画面端に吸着する"), 24, 121);
  stay = add("Stay", tr("常駐する"), 40, 73);
  stay->setToolTip(
      tr("閉じるボタンで通知領域 (トレイ) に隠れます。通知領域のないデスクトップでは起動時に"
         "ウィンドウを表示し、閉じるボタンで終了します"));
  homeClear = add("HomeClear", tr("HOMEキーで画面クリア"), 56, 140);
  tab = add("tab", tr("TAB画面"), 74, 65);
  sepa = add("sepa", tr("出力はカンマ区切り"), 92, 121);
  autostart = add("Autostart", tr("ログイン時に起動する"), 110, 140);
  int widest = 153;
  for (QCheckBox* box : {trans, pittiri, stay, homeClear, tab, sepa, autostart}) {
    widest = std::max(widest, box->geometry().right() + 8);
  }
  resize(widest, kHeight);
}

}  // namespace sumlet
