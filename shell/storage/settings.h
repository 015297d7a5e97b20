#pragma once

#include <string>
#include <vector>

#include "shell/storage/ini_file.h"

namespace sumlet {

// The window's size without a settings file.
inline constexpr int kDefaultWidth = 630;
inline constexpr int kDefaultHeight = 460;

// What the settings file restores at start and stores at the close; the initial values are
// the defaults for a missing file, section or key.
struct FormSettings {
  int top = 0;
  int left = 0;
  int width = kDefaultWidth;
  int height = kDefaultHeight;
  bool dec = true;
  bool hex = false;
  bool bin = false;
  bool culc = true;
  bool trans = false;
  bool pittiri = true;
  bool stay = false;
  bool homeClear = true;
  bool tab = false;
  int nowTab = 0;  // as stored; the page selector decides which page this selects
  bool sepa = false;
  bool autostart = false;  // "Autostart": our entry in the desktop's autostart folder
  // The text code page named by the user ("Tool", "CodePage"); empty for the locale's.
  // Read only: the program never writes it.
  std::string codePage;
  // The language the user chose ("Tool", "Language"): "ja", "en", or empty for the
  // locale's. Read only: the program never writes it, so the locale decides until the user
  // names a language.
  std::string language;

  bool operator==(const FormSettings&) const = default;
};

// A width and a height in pixels.
struct ScreenSize {
  int width = 0;
  int height = 0;
};

// Reads every setting so that the window cannot start out of reach: a Top or Left that is
// negative or beyond the primary screen's size becomes 0; a Width or Height larger than the
// work area (the screen less its panels) becomes the work area's, one of 0 or less the
// default.
FormSettings LoadSettings(const IniFile& ini, ScreenSize screen, ScreenSize workArea);

// The keys SaveSettings writes, in its order.
std::vector<std::string> SettingKeys();

// Writes every key, NowTab first so that a new file has "Tool" before "Form".
// The caller saves the file.
void SaveSettings(IniFile& ini, const FormSettings& settings);

}  // namespace sumlet
