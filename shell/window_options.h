#pragma once

// What the options do beyond holding a setting: the translucency in the background and the
// login's autostart entry.

#include "shell/hantou.h"

class QWidget;

namespace sumlet {

class ErrorReport;
class OptionsPanel;

class WindowOptions {
 public:
  WindowOptions(QWidget& window, OptionsPanel& options, ErrorReport& errors)
      : window_(window), options_(options), errors_(errors) {}

  // "バックグランド時半透明": the window is translucent while another application is active.
  void TransChanged();
  void ApplicationActive(bool active);
  // "ログイン時に起動する": writes or removes the desktop's autostart entry at once.
  void AutostartChanged();
  // At the start: an entry whose program has gone is written anew (or removed, `on` false),
  // and the option shows whether the entry is there.
  void RepairAutostart(bool on);

 private:
  QWidget& window_;
  OptionsPanel& options_;
  ErrorReport& errors_;
  Hantou hantou_;
};

}  // namespace sumlet
