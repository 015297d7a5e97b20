#include "shell/ui_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "base/texts.h"
#include "shell/storage/atomic_file.h"
#include "shell/storage/ini_file.h"
#include "shell/storage/settings.h"
#include "shell/storage/storage_location.h"

namespace sumlet {
namespace {

// The window's English, built from shell/translations and embedded in the program.
constexpr char kEnglishTranslation[] = ":/i18n/sumlet_en.qm";

// What UseProgramLanguage installed, and for which language.
struct Translations {
  QTranslator own;  // the window's English
  QTranslator qt;   // Qt's own Japanese
  std::optional<int> language;
};

Translations& Installed() {
  static Translations translations;
  return translations;
}

}  // namespace

int StartLanguage(std::optional<int> chosen, const std::optional<std::filesystem::path>& folder) {
  if (chosen) return *chosen;
  if (!folder) return texts::LanguageFromEnvironment();
  try {
    return texts::ChosenLanguage(LoadSettings(IniFile(SettingsPath(*folder)), {}, {}).language);
  } catch (const FileError&) {
    // The window says why the settings cannot be read; the locale decides meanwhile.
    return texts::LanguageFromEnvironment();
  }
}

void UseProgramLanguage(int language) {
  texts::SetProgramLanguage(language);
  Translations& installed = Installed();
  // A start asks twice (before and after the settings are found), mostly for the same one.
  if (installed.language == language) return;
  installed.language = language;
  QCoreApplication::removeTranslator(&installed.own);
  QCoreApplication::removeTranslator(&installed.qt);
  if (language == texts::kJapanese) {
    // The file dialogs and the message boxes' buttons; without Qt's translations installed
    // they stay English.
    if (installed.qt.load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QCoreApplication::installTranslator(&installed.qt);
    }
  } else if (installed.own.load(QString::fromLatin1(kEnglishTranslation))) {
    QCoreApplication::installTranslator(&installed.own);
  }
}

}  // namespace sumlet
