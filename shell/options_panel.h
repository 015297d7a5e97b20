#pragma once

#include <QFrame>

class QCheckBox;

namespace sumlet {

// The options panel lies over the pad at this x where the window is wide enough.
inline constexpr int kOptionsPanelLeft = 152;

// `Panel5`: the options, over the pad, shown while the options toggle is down.
class OptionsPanel : public QFrame {
  Q_OBJECT

 public:
  explicit OptionsPanel(QWidget* parent = nullptr);
  // Sizes the panel to its captions and places it in an `area` of that size.
  void PlaceIn(QSize area);

  QCheckBox* trans = nullptr;      // "バックグランド時半透明"
  QCheckBox* pittiri = nullptr;    // "画面端に吸着する"
  QCheckBox* stay = nullptr;       // "常駐する"
  QCheckBox* homeClear = nullptr;  // "HOMEキーで画面クリア"
  QCheckBox* tab = nullptr;        // "TAB画面"
  QCheckBox* sepa = nullptr;       // "出力はカンマ区切り"
  QCheckBox* autostart = nullptr;  // "ログイン時に起動する"
};

}  // namespace sumlet
