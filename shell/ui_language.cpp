#include "shell/ui_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <string_view>

#include "base/texts.h"
#include "shell/storage/atomic_file.h"
#include "shell/storage/ini_file.h"
#include "shell/storage/settings.h"
#include "shell/storage/storage_location.h"

namespace sumlet {
namespace {

// The window's texts are Japanese in the sources; each other language has its translation,
// built from shell/translations/sumlet_<code>.ts and embedded in the program.
constexpr int kSourceLanguage = texts::kJapanese;
constexpr char kTranslationPattern[] = ":/i18n/sumlet_%1.qm";
// Qt's own texts are English; its translations come with Qt, where they are installed.
constexpr int kQtSourceLanguage = texts::kEnglish;

// What UseProgramLanguage installed, and for which language.
struct Translations {
  QTranslator own;  // the window's texts
  QTranslator qt;   // Qt's dialogs and buttons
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
  language = static_cast<int>(texts::Column(language));
  Translations& installed = Installed();
  // A start asks twice (before and after the settings are found), mostly for the same one.
  if (installed.language == language) return;
  installed.language = language;
  QCoreApplication::removeTranslator(&installed.own);
  QCoreApplication::removeTranslator(&installed.qt);
  const std::string_view code = texts::LanguageCode(language);
  const QString name = QString::fromLatin1(code.data(), static_cast<qsizetype>(code.size()));
  // The file dialogs and the message boxes' buttons; without Qt's translations installed they
  // stay English.
  if (language != kQtSourceLanguage &&
      installed.qt.load(QStringLiteral("qtbase_") + name,
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(&installed.qt);
  }
  if (language != kSourceLanguage &&
      installed.own.load(QString::fromLatin1(kTranslationPattern).arg(name))) {
    QCoreApplication::installTranslator(&installed.own);
  }
}

}  // namespace sumlet
