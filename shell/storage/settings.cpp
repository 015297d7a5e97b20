/*
 * Maps the settings between the INI file and FormSettings through two tables, which pair each key
 * with the member it fills. LoadSettings, SettingKeys and SaveSettings all walk these tables, so a
 * new number in "Form" or a new toggle in "Tool" needs just a member and a table row. NowTab,
 * CodePage and Language stand outside the tables and are handled by name.
 */
#include "shell/storage/settings.h"

#include <algorithm>
#include <string>

namespace sumlet {
namespace {

constexpr const char* kForm = "Form";
constexpr const char* kTool = "Tool";

struct IntKey {
  const char* key;
  int FormSettings::*member;
};

// In the order of the close.
constexpr IntKey kBounds[] = {
    {"Top", &FormSettings::top},
    {"Left", &FormSettings::left},
    {"Width", &FormSettings::width},
    {"Height", &FormSettings::height},
};

struct ToggleKey {
  const char* key;
  bool FormSettings::*member;
};

// The toolbar toggles, then the options, in the order of the close.
constexpr ToggleKey kToggles[] = {
    {"dec", &FormSettings::dec},
    {"hex", &FormSettings::hex},
    {"bin", &FormSettings::bin},
    {"culc", &FormSettings::culc},
    {"Trans", &FormSettings::trans},
    {"Pittiri", &FormSettings::pittiri},
    {"Stay", &FormSettings::stay},
    {"HomeClear", &FormSettings::homeClear},
    {"tab", &FormSettings::tab},
    {"sepa", &FormSettings::sepa},
    {"Autostart", &FormSettings::autostart},
};

int OnScreen(int position, int screenSize) {
  return position < 0 || position > screenSize ? 0 : position;
}

// The default is put in before the limit, so it is cut to the work area as well: with a default of
// 630, a size of 0 gives 630 in a work area of 1000 but 500 in one of 500. The result is at least
// 1 even when the work area is 0.
int WithinWorkArea(int size, int defaultSize, int workAreaSize) {
  if (size <= 0) size = defaultSize;
  return std::max(std::min(size, workAreaSize), 1);
}

}  // namespace

FormSettings LoadSettings(const IniFile& ini, ScreenSize screen, ScreenSize workArea) {
  const FormSettings defaults;
  FormSettings settings;
  for (const auto& [key, member] : kBounds) {
    // The member still holds its initial value here, which serves as the default for a missing or
    // empty key.
    settings.*member = ini.GetInt(kForm, key, settings.*member);
  }
  settings.top = OnScreen(settings.top, screen.height);
  settings.left = OnScreen(settings.left, screen.width);
  settings.width = WithinWorkArea(settings.width, defaults.width, workArea.width);
  settings.height = WithinWorkArea(settings.height, defaults.height, workArea.height);
  for (const auto& [key, member] : kToggles) {
    // Any number but 0 turns a toggle on; a value without leading digits, such as "yes", reads as
    // 0 and turns it off.
    settings.*member = ini.GetInt(kTool, key, settings.*member ? 1 : 0) != 0;
  }
  settings.nowTab = ini.GetInt(kTool, "NowTab", settings.nowTab);
  settings.codePage = ini.GetString(kTool, "CodePage").value_or("");
  settings.language = ini.GetString(kTool, "Language").value_or("");
  return settings;
}

std::vector<std::string> SettingKeys() {
  // NowTab is put first by hand to match SaveSettings; the two must change together.
  std::vector<std::string> keys{"NowTab"};
  for (const auto& [key, member] : kBounds) keys.emplace_back(key);
  for (const auto& [key, member] : kToggles) keys.emplace_back(key);
  return keys;
}

void SaveSettings(IniFile& ini, const FormSettings& settings) {
  ini.SetString(kTool, "NowTab", std::to_string(settings.nowTab));
  for (const auto& [key, member] : kBounds) {
    ini.SetString(kForm, key, std::to_string(settings.*member));
  }
  for (const auto& [key, member] : kToggles) {
    ini.SetString(kTool, key, settings.*member ? "1" : "0");
  }
}

}  // namespace sumlet
