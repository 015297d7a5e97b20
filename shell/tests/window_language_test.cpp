/*
 * Checks that the window, its reports and Qt's own dialogs speak the chosen language, and how a
 * start chooses it. The window tests set the language with a UiLanguageScope before they build
 * anything, because widgets keep the texts they were made with. Some then compare samples word for
 * word, while others only look for Japanese characters. The last two tests need no window: one
 * looks up a translation for each language, the other walks the order of precedence through LC_ALL
 * and a settings file.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "base/texts.h"
#include "shell/notice_bar.h"
#include "shell/tests/ui_language_scope.h"
#include "shell/tests/window_fixture.h"
#include "shell/ui_language.h"

namespace sumlet {
namespace {

using testing::UiLanguageScope;
using testing::WindowTest;

// Kana, kanji and the CJK punctuation and full-width forms.
bool HasJapanese(const QString& text) {
  // Arrows, the ellipsis and the multiplication sign lie outside both ranges, so an English text
  // such as "Characters → ASCII codes" does not count as Japanese.
  static const QRegularExpression japanese(
      QStringLiteral("[\\x{3000}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
  return text.contains(japanese);
}

class WindowLanguageTest : public WindowTest {
 protected:
  QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }
  // Every text of the window a user can read: captions, hints, menus, the tray, the notices.
  QStringList ReadableTexts() {
    QStringList texts;
    // findChildren() searches the whole tree under the form, so actions and widgets are read
    // whether or not they are visible.
    for (const QAction* action : form_->findChildren<QAction*>()) {
      texts << action->text() << action->toolTip();
    }
    for (const QWidget* widget : form_->findChildren<QWidget*>()) {
      texts << widget->toolTip();
      // Each cast gives null for a widget of another kind, so a widget adds its tooltip and, where
      // it has one, its caption or title.
      if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        texts << button->text();
      if (const auto* label = qobject_cast<const QLabel*>(widget)) texts << label->text();
      if (const auto* menu = qobject_cast<const QMenu*>(widget)) texts << menu->title();
    }
    // A tray icon is no widget, so the walk above does not meet it.
    texts << Find<QSystemTrayIcon>("TrayIcon1")->toolTip();
    return texts;
  }
};

// A sample of what every component says, in both languages; the Japanese is the program's
// own wording, byte for byte.
TEST_F(WindowLanguageTest, EveryComponentSpeaksTheChosenLanguage) {
  // Each text is a function, not a string, because the table outlives the window: Start() builds a
  // new one per language, and the lookup has to happen in that one. The rows run in order on the
  // same window, so a row that needs a clean page empties it first.
  const struct {
    const char* what;
    std::function<QString()> text;
    const char* japanese;
    const char* english;
  } rows[] = {
      {"toolbar caption", [this] { return Find<QAction>("culc")->text(); }, "計算優先",
       "Enter calculates"},
      {"toolbar hint", [this] { return Find<QAction>("dec")->toolTip(); }, "10進数 (Ctrl+D)",
       "Decimal (Ctrl+D)"},
      {"toolbar hint once English", [this] { return Find<QAction>("FileOpen")->toolTip(); },
       "開く (Ctrl+O)", "Open (Ctrl+O)"},
      {"context menu", [this] { return Find<QAction>("N6")->text(); }, "文字 → アスキーコード変換",
       "Characters → ASCII codes"},
      {"context submenu", [this] { return Find<QMenu>("N5")->title(); }, "特殊操作",
       "Special operations"},
      {"tray menu", [this] { return Find<QAction>("Exit1")->text(); }, "終了\tCtrl+Q",
       "Quit\tCtrl+Q"},
      {"option", [this] { return Find<QCheckBox>("HomeClear")->text(); }, "HOMEキーで画面クリア",
       "Home key clears the page"},
      {"engine error in the report",
       [this] {
         // The division fails, so its message goes to the error sink of the fixture; the last
         // entry collected is the one this row caused.
         Type("1/0");
         Enter();
         return errors_.empty() ? QString() : Text(errors_.back());
       },
       "0 による浮動小数点数除算.", "Floating point division by zero."},
      {"result line",
       [this] {
         View()->SetPadText("");
         // 1 followed by 17 zeros, 18 digits in all, which is more than the result line will show.
         Type("100000000000000000");
         Enter();
         return Text(View()->Line(1));
       },
       "有効桁数オーバー", "Too many digits"},
      {"quick help",
       [this] {
         View()->SetPadText("");
         Find<QAction>("ToolButton2")->trigger();
         return Text(View()->Line(1));
       },
       "[演算子] (上から優先順位の高いもの)", "[Operators] (highest precedence first)"},
      {"read-only page report",
       [this] {
         View()->SetReadOnlyPage(true);
         form_->FileOpenClick();
         // Undone at once, since the rows that follow use the same page.
         View()->SetReadOnlyPage(false);
         return errors_.empty() ? QString() : Text(errors_.back());
       },
       "このページは読み取り専用です.", "This page is read-only."},
      {"Qt's message box",
       [] {
         // Made inside the function, so the button takes its text while the language under test is
         // in force. The Japanese word comes from Qt's own translation files, which must be
         // installed.
         QMessageBox box;
         return box.addButton(QMessageBox::Cancel)->text();
       },
       "キャンセル", "Cancel"},
  };
  for (const int language : {texts::kJapanese, texts::kEnglish}) {
    // Has to precede Start(), as a window built earlier would keep the previous language.
    const UiLanguageScope chosen(language);
    // Without this, a report missing in the second language would be hidden by one left over from
    // the first.
    errors_.clear();
    Start();
    for (const auto& row : rows) {
      EXPECT_EQ(row.text().toStdString(), language == texts::kJapanese ? row.japanese : row.english)
          << row.what;
    }
  }
}

TEST_F(WindowLanguageTest, EnglishWindowHasNoJapaneseAnywhere) {
  const UiLanguageScope english(texts::kEnglish);
  Start();
  // Gives Home something to clear.
  Type("1");
  QTest::keyClick(View(), Qt::Key_Home);  // clears the page, and says how to get it back
  // Fatal, because an empty notice would pass the search for Japanese without having been tested.
  ASSERT_FALSE(form_->Notices()->Text().isEmpty());
  // Puts the quick help on the page, so that the pad's text in the check below has content too.
  form_->ToolButton2Click();
  QStringList texts = ReadableTexts();
  texts << QString::fromStdString(View()->PadText()) << form_->Notices()->Text();
  for (const QString& text : texts) EXPECT_FALSE(HasJapanese(text)) << text.toStdString();

  // The same walk finds the Japanese where the language is Japanese.
  const UiLanguageScope inJapanese(texts::kJapanese);
  // Replaces the English window. The inner scope ends first and puts English back, then the outer
  // one restores the language from before the test.
  Start();
  const QStringList japanese = ReadableTexts();
  // A control for the check above: if the walk stopped finding texts, the English half would pass
  // on an empty list, but this count would drop.
  EXPECT_GT(std::count_if(japanese.begin(), japanese.end(), HasJapanese), 20);
}

TEST_F(WindowLanguageTest, QtsFileDialogFollowsTheLanguage) {
  for (const int language : {texts::kJapanese, texts::kEnglish}) {
    const UiLanguageScope chosen(language);
    QFileDialog dialog;
    // Only Qt's own dialog has child widgets to inspect, so the option must be set before the
    // label is looked up.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    // One comparison covers both directions: Japanese characters must be there in Japanese and
    // absent in English.
    EXPECT_EQ(HasJapanese(lookIn->text()), language == texts::kJapanese)
        << lookIn->text().toStdString();
  }
}

// The window's texts are written in Japanese; every other language of the list has its
// translation built in and loaded by its code.
TEST(UiLanguageTest, EveryLanguageButJapaneseHasTheWindowsTranslation) {
  const char* const source = "計算優先";
  for (std::size_t language = 0; language < texts::kLanguageCount; ++language) {
    const UiLanguageScope chosen(static_cast<int>(language));
    // translate() returns the source text when it finds no translation, so a result that differs
    // from the source shows that the language's file was loaded.
    const QString said = QCoreApplication::translate("sumlet::TForm1", source);
    const std::string code(texts::kLanguageCodes[language]);
    if (static_cast<int>(language) == texts::kJapanese) {
      // Japanese is the language of the sources, so no translator is installed and the text comes
      // back unchanged.
      EXPECT_EQ(said.toStdString(), source) << code;
    } else {
      EXPECT_FALSE(said.isEmpty()) << code;
      EXPECT_NE(said.toStdString(), source) << code;
    }
  }
}

// The command line's choice, then the settings file's, then the locale's.
TEST(StartLanguageTest, CommandLineThenSettingsThenLocale) {
  testing::TempFolder temp{"sumlet-language"};
  const char* before = std::getenv("LC_ALL");
  // Copied, because the setenv() calls below may invalidate the pointer from getenv(); afterwards
  // the pointer only tells whether the variable was set.
  const std::string saved = before ? before : "";
  // Each row lets the lower sources disagree where it matters. In the first, "en" wins over a
  // Japanese setting and a Japanese locale. With "Language=" left empty the locale decides, and
  // de_DE, which is neither language, ends in English.
  const struct {
    const char* choice;    // the word after --lang; empty: none
    const char* settings;  // the settings file's text; nullptr: no folder at all
    const char* locale;
    int expected;
  } rows[] = {
      {"en", "[Tool]\r\nLanguage=ja\r\n", "ja_JP.UTF-8", texts::kEnglish},
      {"ja", "[Tool]\r\nLanguage=en\r\n", "en_US.UTF-8", texts::kJapanese},
      {"", "[Tool]\r\nLanguage=en\r\n", "ja_JP.UTF-8", texts::kEnglish},
      {"", "[Tool]\r\nLanguage=ja\r\n", "C.UTF-8", texts::kJapanese},
      {"", "[Tool]\r\nLanguage=\r\n", "ja_JP.UTF-8", texts::kJapanese},
      {"", "[Tool]\r\nLanguage=\r\n", "de_DE.UTF-8", texts::kEnglish},
      {"", "", "ja_JP.UTF-8", texts::kJapanese},
      {"", nullptr, "ja_JP.UTF-8", texts::kJapanese},
      {"", nullptr, "en_US.UTF-8", texts::kEnglish},
  };
  for (const auto& row : rows) {
    // LC_ALL overrides the other locale variables, so the rest of the environment cannot sway a
    // row.
    setenv("LC_ALL", row.locale, 1);
    std::optional<std::filesystem::path> folder;
    // An empty string still writes a settings file, one without a Language entry; only nullptr
    // leaves the folder out altogether.
    if (row.settings) {
      folder = temp.path();
      testing::WriteFile(temp.path() / "sumlet.ini", row.settings);
    }
    EXPECT_EQ(StartLanguage(texts::NamedLanguage(row.choice), folder), row.expected)
        << row.choice << " / " << (row.settings ? row.settings : "no folder") << " / "
        << row.locale;
  }
  // The environment belongs to the whole process, so later tests must find it as it was, including
  // a variable that was not set.
  if (before) {
    setenv("LC_ALL", saved.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

}  // namespace
}  // namespace sumlet
