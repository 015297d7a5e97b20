#include "shell/window_options.h"

#include <QCheckBox>
#include <cstdlib>
#include <string>

#include "pad/pad_services.h"
#include "shell/options_panel.h"
#include "shell/storage/atomic_file.h"
#include "shell/storage/autostart.h"
#include "shell/storage/storage_location.h"

namespace sumlet {
namespace {

std::string SearchPath() {
  const char* path = std::getenv("PATH");
  return path ? path : "";
}

// What the login's autostart entry runs to start this program. Throws FileError.
std::string AutostartCommandHere() {
  return AutostartCommand(ExecutablePath(), SearchPath());
}

}  // namespace

void WindowOptions::TransChanged() {
  if (options_.trans->isChecked()) {
    hantou_.ChangeMode(&window_);
  } else {
    hantou_.ChangeOrg(&window_);
  }
}

void WindowOptions::ApplicationActive(bool active) {
  if (!options_.trans->isChecked()) return;
  hantou_.SetAlpha(active ? kOpaque : kBackgroundAlpha);
  hantou_.Ref(&window_);
}

void WindowOptions::AutostartChanged() {
  const bool on = options_.autostart->isChecked();
  try {
    SetAutostart(on, AutostartCommandHere());
  } catch (const FileError& error) {
    options_.autostart->setChecked(!on);
    errors_.ShowError(ErrorReportText(error.what()));
  }
}

void WindowOptions::RepairAutostart(bool on) {
  // An entry whose program has gone (a moved portable copy, a removed package) would fail
  // at every login.
  try {
    sumlet::RepairAutostart(on, AutostartCommandHere(), SearchPath());
  } catch (const FileError& error) {
    errors_.ShowError(ErrorReportText(error.what()));
  }
  // The desktop's own settings may have removed the entry since.
  options_.autostart->setChecked(on && AutostartEntryExists());
}

}  // namespace sumlet
