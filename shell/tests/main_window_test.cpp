#include "shell/main_window.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <utility>

#include "base/tests/program_language.h"
#include "base/text_code_page.h"
#include "base/texts.h"
#include "pad/pad.h"
#include "shell/glyphs.h"
#include "shell/hantou.h"
#include "shell/notice_bar.h"
#include "shell/pad_view.h"
#include "shell/storage/autostart.h"
#include "shell/storage/ini_file.h"
#include "shell/storage/memo_pages.h"
#include "shell/storage/recovery_file.h"
#include "shell/storage/storage_location.h"
#include "shell/storage/tests/temp_folder.h"
#include "shell/tests/ui_language_scope.h"
#include "shell/tests/window_fixture.h"
#include "shell/title_strip.h"
#include "shell/ui_language.h"

namespace sumlet {
namespace {

namespace fs = std::filesystem;

using namespace std::string_literals;
using testing::ReadFile;
using testing::WindowTest;
using testing::WriteFile;

TEST_F(WindowTest, EnterEvaluatesTheLine) {
  Start();
  Type("1+2");
  Enter();
  Type("0x10*2");
  Enter();
  EXPECT_EQ(View()->PadText(), "1+2\r\n=3\r\n0x10*2\r\n=32\r\n");
  // Shift+Enter only breaks the line while culc is down.
  Type("5");
  Enter(Qt::ShiftModifier);
  EXPECT_EQ(View()->PadText(), "1+2\r\n=3\r\n0x10*2\r\n=32\r\n5\r\n");
  Find<QAction>("culc")->trigger();
  Type("2*3");
  Enter();
  EXPECT_EQ(View()->Line(5), "2*3");
  EXPECT_EQ(View()->ControlLineCount(), 7);
  EXPECT_EQ(View()->Line(6), "");
  View()->moveCursor(QTextCursor::Up);
  Enter(Qt::ShiftModifier);
  EXPECT_EQ(View()->Line(6), "=6");
  EXPECT_TRUE(errors_.empty());
}

// Full-width input is read as its keys; "・" and "〜" are not, and the bar says why once.
TEST_F(WindowTest, FullWidthLinesAreReadAndUnreadMarksAreNamed) {
  TForm1& form = Start();
  // As an input method commits its text.
  const auto commit = [this](const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(View(), &event);
  };
  for (const QString& line :
       {QStringLiteral("１＋２"), QStringLiteral("６・３"), QStringLiteral("２〜３")}) {
    commit(line);
    Enter();
  }
  EXPECT_EQ(View()->PadText(), "１＋２\r\n=3\r\n６・３\r\n２〜３\r\n");
  EXPECT_EQ(form.Notices()->Text().split('\n').filter(QStringLiteral("「・」")).size(), 1)
      << form.Notices()->Text().toStdString();
}

// A variable field that is no integer still stops every line, but is marked and named.
TEST_F(WindowTest, AnUnreadableFieldIsMarkedAndNamedOnce) {
  TForm1& form = Start();
  QLineEdit* y = Find<QLineEdit>("C");
  y->setText(QStringLiteral("1.5"));
  for (int i = 0; i < 2; ++i) {
    Type("1+1");
    Enter();
  }
  EXPECT_EQ(View()->PadText(), "1+1\r\n1+1\r\n");
  EXPECT_TRUE(y->property("unreadable").toBool());
  EXPECT_EQ(y->findChildren<QAction*>("unreadable").size(), 1);
  const QStringList said = form.Notices()->Text().split('\n').filter("'1.5'");
  EXPECT_EQ(said.size(), 1) << form.Notices()->Text().toStdString();
  EXPECT_TRUE(said.value(0).contains(QStringLiteral("変数 y"))) << said.join("|").toStdString();
  // Typed with an input method, the digits are read; the mark goes with the edit.
  y->setText(QStringLiteral("２"));
  EXPECT_FALSE(y->property("unreadable").toBool());
  Type("y*3");
  Enter();
  EXPECT_EQ(View()->Line(3), "=6");
  EXPECT_TRUE(errors_.empty());
}

TEST_F(WindowTest, ErrorsGoToTheReportWithAFullStopInTheLanguageOfTheSettings) {
  testing::UiLanguageScope restored(texts::ProgramLanguage());
  const struct {
    const char* language;
    const char* report;
  } rows[] = {{"ja", "0 による浮動小数点数除算."}, {"en", "Floating point division by zero."}};
  for (const auto& row : rows) {
    const fs::path folder = folder_ / row.language;
    fs::create_directory(folder);
    WriteFile(folder / "sumlet.ini", "[Tool]\r\nLanguage="s + row.language + "\r\n");
    errors_.clear();
    UseProgramLanguage(StartLanguage(std::nullopt, folder));
    StartIn(folder);
    Type("1/0");
    Enter();
    EXPECT_EQ(View()->PadText(), "1/0") << row.language;
    EXPECT_EQ(errors_, std::vector<std::string>{row.report}) << row.language;
  }
}

TEST_F(WindowTest, ToggleButtonsShapeTheResult) {
  Start();
  Find<QAction>("hex")->trigger();
  Find<QAction>("bin")->trigger();
  Find<QCheckBox>("sepa")->setChecked(true);
  Type("4096");
  Enter();
  EXPECT_EQ(View()->Line(1), "=4,096(0x1000)(0b0001000000000000)");
}

TEST_F(WindowTest, LoopWritesOneLinePerValue) {
  Start();
  Find<QAction>("hensu")->trigger();
  EXPECT_TRUE(Find<QWidget>("Panel2")->isVisible());
  Find<QLineEdit>("Min")->setText("1");
  Find<QLineEdit>("Max")->setText("3");
  Find<QLineEdit>("A")->setText("10");
  Type("i*a");
  Find<QPushButton>("Button1")->click();
  EXPECT_EQ(View()->PadText(), "i*a\r\ni=1: =10\r\ni=2: =20\r\ni=3: =30\r\n");
  Find<QAction>("hensu")->trigger();
  EXPECT_FALSE(Find<QWidget>("Panel2")->isVisible());
}

TEST_F(WindowTest, ConversionsFromTheContextMenu) {
  Start();
  Type("AB");
  View()->selectAll();
  Find<QAction>("N6")->trigger();
  EXPECT_EQ(View()->Line(1), "=4142");
  QTextCursor cursor = View()->textCursor();
  cursor.setPosition(View()->document()->findBlockByNumber(1).position() + 1);
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  View()->setTextCursor(cursor);
  Find<QAction>("N2")->trigger();
  EXPECT_EQ(View()->Line(2), "=AB");
  Find<QAction>("N7")->trigger();  // the selection was replaced by the caret
  EXPECT_EQ(View()->ControlLineCount(), 3);
}

TEST_F(WindowTest, QuickHelpAppendsEighteenLines) {
  Start();
  Type("x");
  Find<QAction>("ToolButton2")->trigger();
  const std::vector<std::string> lines = SplitLines(View()->PadText());
  // Started on a line of its own. The empty line 14 is added as a final line break, which
  // the next line then takes: the text ends with that line break instead.
  ASSERT_EQ(lines.size(), 1u + 18u);
  EXPECT_EQ(lines[0], "x");
  EXPECT_EQ(lines[1], "<<SUMLET ver 0.16>>");
  EXPECT_EQ(lines[13], " ^  XOR");
  EXPECT_EQ(lines[14], "[関数]");
  EXPECT_EQ(lines[17], " sqr(),log10(),ln(),exp(),abs()");
  EXPECT_EQ(lines[18], "");
  // On a pad that ends with a line break every line, the empty one too, stays.
  Find<QAction>("ToolButton2")->trigger();
  EXPECT_EQ(SplitLines(View()->PadText()).size(), 1u + 17u + 18u + 1u);
}

TEST_F(WindowTest, DefaultsAndTheFirstCloseWritesEveryKey) {
  TForm1& form = Start();
  EXPECT_EQ(form.geometry(), QRect(0, 0, 630, 460));
  EXPECT_TRUE(Find<QAction>("dec")->isChecked());
  EXPECT_FALSE(Find<QAction>("hex")->isChecked());
  EXPECT_TRUE(Find<QAction>("culc")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>("Pittiri")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>("HomeClear")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>("Stay")->isChecked());
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(Find<QTabBar>("TabControl1")->isVisible());
  Type("1+2");
  Enter();
  ASSERT_TRUE(form.FormCloseQuery());
  EXPECT_EQ(ReadFile(folder_ / "memo0.txt"), "1+2\r\n=3\r\n");
  const std::string ini = ReadFile(folder_ / "sumlet.ini");
  EXPECT_LT(ini.find("[Tool]"), ini.find("[Form]"));
  for (const char* key : {"Top=0", "Left=0", "Width=630", "Height=460", "dec=1", "hex=0", "bin=0",
                          "culc=1", "Trans=0", "Pittiri=1", "Stay=0", "HomeClear=1", "tab=0",
                          "NowTab=0", "sepa=0", "Autostart=0"}) {
    EXPECT_NE(ini.find(std::string(key) + "\r\n"), std::string::npos) << key;
  }
}

// The option writes or removes the desktop's autostart entry at once; at the next start the
// box shows the entry only while it is still there.
TEST_F(WindowTest, LoginStartOptionWritesAndRemovesTheAutostartEntry) {
  const testing::TempFolder config{"sumlet-config"};
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string old = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  const fs::path entry = AutostartEntryPath();
  ASSERT_EQ(entry.parent_path(), config.path() / "autostart");

  TForm1& form = Start();
  QCheckBox* box = Find<QCheckBox>("Autostart");
  EXPECT_FALSE(box->isChecked());
  box->click();
  EXPECT_EQ(ReadFile(entry),
            AutostartEntry(AutostartCommand(ExecutablePath(), std::getenv("PATH"))));
  ASSERT_TRUE(form.FormCloseQuery());
  EXPECT_NE(ReadFile(folder_ / "sumlet.ini").find("Autostart=1\r\n"), std::string::npos);
  form_.reset();

  Start();
  box = Find<QCheckBox>("Autostart");
  EXPECT_TRUE(box->isChecked());
  box->click();
  EXPECT_FALSE(fs::exists(entry));
  form_.reset();

  // Removed by the desktop's own settings while the program was not running.
  WriteFile(folder_ / "sumlet.ini", "[Tool]\r\nAutostart=1\r\n");
  Start();
  EXPECT_FALSE(Find<QCheckBox>("Autostart")->isChecked());
  EXPECT_TRUE(errors_.empty());
  if (saved) {
    setenv("XDG_CONFIG_HOME", old.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

TEST_F(WindowTest, RestoresTheSettingsAndThePage) {
  WriteFile(folder_ / "memo3.txt", "old\r\ntext");
  TForm1& form = Start(
      "[Form]\r\nTop=-20\r\nLeft=40\r\nWidth=420\r\nHeight=200\r\n"
      "[Tool]\r\ndec=0\r\nhex=1\r\nbin=1\r\nculc=0\r\nTrans=7\r\nPittiri=0\r\nStay=1\r\n"
      "HomeClear=0\r\ntab=1\r\nNowTab=3\r\nsepa=1\r\n");
  EXPECT_EQ(form.geometry(), QRect(40, 0, 420, 200));
  EXPECT_FALSE(Find<QAction>("dec")->isChecked());
  EXPECT_TRUE(Find<QAction>("hex")->isChecked());
  EXPECT_TRUE(Find<QAction>("bin")->isChecked());
  EXPECT_FALSE(Find<QAction>("culc")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>("Trans")->isChecked());
  EXPECT_TRUE(Hantou::IsLayered(&form));
  EXPECT_FALSE(form.isVisible());  // resident
  EXPECT_TRUE(Find<QCheckBox>("tab")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>("sepa")->isChecked());
  EXPECT_EQ(form.CurrentPage(), 3);
  EXPECT_EQ(Find<QTabBar>("TabControl1")->currentIndex(), 3);
  EXPECT_EQ(View()->PadText(), "old\r\ntext");
  ASSERT_TRUE(form.FormCloseQuery());
  const std::string ini = ReadFile(folder_ / "sumlet.ini");
  EXPECT_NE(ini.find("Trans=1\r\n"), std::string::npos);
  EXPECT_NE(ini.find("Top=0\r\n"), std::string::npos);
}

TEST_F(WindowTest, APageNumberBeyondNineLeavesPageZero) {
  WriteFile(folder_ / "memo0.txt", "zero");
  TForm1& form = Start("[Tool]\r\nNowTab=12\r\n");
  EXPECT_EQ(form.CurrentPage(), 0);
  EXPECT_EQ(View()->PadText(), "zero");
}

TEST_F(WindowTest, PagesSwitchByKeyAndByTab) {
  TForm1& form = Start();
  Type("page zero");
  EXPECT_FALSE(form.ApplicationEvents1ShortCut(Qt::Key_5, Qt::ControlModifier, false));
  EXPECT_EQ(form.CurrentPage(), 5);
  EXPECT_EQ(ReadFile(folder_ / "memo0.txt"), "page zero");
  EXPECT_EQ(View()->PadText(), "");
  EXPECT_FALSE(fs::exists(folder_ / "memo5.txt"));
  EXPECT_EQ(Find<QTabBar>("TabControl1")->currentIndex(), 5);
  Type("five");
  Find<QTabBar>("TabControl1")->setCurrentIndex(0);
  EXPECT_EQ(ReadFile(folder_ / "memo5.txt"), "five");
  EXPECT_EQ(View()->PadText(), "page zero");
  // The keypad's digits are not page keys.
  form.ApplicationEvents1ShortCut(Qt::Key_7, Qt::ControlModifier, true);
  EXPECT_EQ(form.CurrentPage(), 0);
}

TEST_F(WindowTest, AnUnwritablePageKeepsThePadAndThePage) {
  TForm1& form = Start();
  Type("precious");
  fs::create_directory(folder_ / "memo0.txt");  // no file can be written there
  EXPECT_FALSE(form.FormCloseQuery());
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_NE(asked_[0].find((folder_ / "memo0.txt").string()), std::string::npos) << asked_[0];
  form.ApplicationEvents1ShortCut(Qt::Key_4, Qt::ControlModifier, false);
  EXPECT_EQ(errors_.size(), 1u);
  EXPECT_EQ(form.CurrentPage(), 0);
  EXPECT_EQ(View()->PadText(), "precious");
  EXPECT_TRUE(fs::is_directory(folder_ / "memo0.txt"));
  EXPECT_FALSE(fs::exists(folder_ / "sumlet.ini"));
}

TEST_F(WindowTest, AnUnwritablePageAtTheCloseCanBeSavedToAnotherFile) {
  TForm1& form = Start();
  Type("precious");
  fs::create_directory(folder_ / "memo0.txt");
  // A file that cannot be written either: the window stays, saying why.
  saveElsewhere_ = folder_ / "a-folder";
  fs::create_directory(*saveElsewhere_);
  EXPECT_FALSE(form.FormCloseQuery());
  EXPECT_EQ(errors_.size(), 1u);
  EXPECT_FALSE(fs::exists(folder_ / "sumlet.ini"));
  saveElsewhere_ = folder_ / "elsewhere.txt";
  EXPECT_TRUE(form.FormCloseQuery());
  EXPECT_EQ(asked_.size(), 2u);
  EXPECT_EQ(ReadFile(folder_ / "elsewhere.txt"), "precious");
  EXPECT_TRUE(fs::exists(folder_ / "sumlet.ini"));  // the close went on
  EXPECT_TRUE(fs::is_directory(folder_ / "memo0.txt"));
}

TEST_F(WindowTest, AnUnattendedCloseWritesARecoveryFileThatTheNextStartNames) {
  Start();
  Type("precious");
  Enter(Qt::ShiftModifier);  // only breaks the line
  Type("line");
  fs::create_directory(folder_ / "memo0.txt");
  WriteFile(folder_ / "memo0.recovered.txt", "an earlier one");
  EXPECT_TRUE(form_->FormCloseQuery(false));
  EXPECT_TRUE(asked_.empty());
  EXPECT_TRUE(errors_.empty());
  const fs::path recovered = folder_ / "memo0.recovered-2.txt";
  EXPECT_EQ(ReadFile(recovered), "precious\r\nline");
  EXPECT_EQ(ReadFile(folder_ / "memo0.recovered.txt"), "an earlier one");

  fs::remove(folder_ / "memo0.txt");
  form_.reset();
  Start();
  EXPECT_TRUE(Find<QWidget>("NoticeBar")->isVisible());
  EXPECT_NE(form_->Notices()->Text().toStdString().find(recovered.string()), std::string::npos)
      << form_->Notices()->Text().toStdString();
  ASSERT_TRUE(form_->FormCloseQuery());
  form_.reset();
  Start();  // named once
  EXPECT_EQ(form_->Notices()->Text().toStdString().find(recovered.string()), std::string::npos);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(WindowTest, AnUnattendedCloseThatCanWriteNothingStaysOpenAndSaysWhy) {
  TForm1& form = Start();
  Type("precious");
  fs::create_directory(folder_ / "memo0.txt");
  for (int copy = 1; copy <= kMaxRecoveryFiles; ++copy) {
    WriteFile(RecoveryPath(folder_, 0, copy), "");
  }
  EXPECT_FALSE(form.FormCloseQuery(false));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find((folder_ / "memo0.txt").string()), std::string::npos) << errors_[0];
  EXPECT_NE(errors_[0].find(RecoveryPath(folder_, 0, 1).string()), std::string::npos) << errors_[0];
  EXPECT_TRUE(asked_.empty());
  EXPECT_EQ(View()->PadText(), "precious");
  EXPECT_FALSE(fs::exists(folder_ / "sumlet.ini"));
}

TEST_F(WindowTest, TextTheCodePageCannotHoldIsKeptInThePad) {
  TForm1& form = Start("[Tool]\r\nCodePage=SHIFT_JIS\r\n");
  View()->SetPadText("あ😀");
  EXPECT_FALSE(form.FormCloseQuery());
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_NE(asked_[0].find("SHIFT_JIS"), std::string::npos);
  EXPECT_FALSE(fs::exists(folder_ / "memo0.txt"));
  // Saved elsewhere or recovered, the text is kept as the pad shows it rather than lost.
  saveElsewhere_ = folder_ / "elsewhere.txt";
  EXPECT_TRUE(form.FormCloseQuery());
  EXPECT_EQ(ReadFile(folder_ / "elsewhere.txt"), "あ😀");
  EXPECT_TRUE(form.FormCloseQuery(false));
  EXPECT_EQ(ReadFile(folder_ / "memo0.recovered.txt"), "あ😀");
  EXPECT_TRUE(errors_.empty());
  View()->SetPadText("あ");
  EXPECT_TRUE(form.FormCloseQuery());
  EXPECT_EQ(ReadFile(folder_ / "memo0.txt"), "\x82\xA0");
}

// Replaces line `line` of the pad as a user would: selects it and types over it.
void TypeOverLine(PadView* view, int line, const QString& text) {
  QTextCursor cursor(view->document()->findBlockByNumber(line));
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  view->setTextCursor(cursor);
  QTest::keyClicks(view, text);
}

TEST_F(WindowTest, APageComesBackByteForByteAndAnEditKeepsTheOtherLines) {
  struct Case {
    const char* name;
    const char* codePage;
    std::string bytes;  // the first line is "first"
    bool edit;          // an edit makes every line break CR LF: only where there are no others
  };
  const Case cases[] = {
      {"Latin-1, Shift_JIS and NUL", "UTF-8",
       "first\r\ncaf\xE9\r\n\x82\xA0\x82\xA2\r\n1\0"
       "2\r\n\xF4\x8F\xBC\x80"s,
       true},
      {"no-break space", "ISO-8859-1",
       "first\r\n1\xA0"
       "000\r\n",
       true},
      {"lone CR and LF", "UTF-8", "first\rcaf\xE9\n\xFF\r\n", false},
      {"UTF-16 page", "UTF-8",
       "\xFF\xFE"
       "f\0i\0r\0s\0t\0\r\0\n\0"s,
       false},
      {"big-endian page, read-only", "UTF-16", "\xFE\xFF\0f\0i\0r\0s\0t"s, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    fs::create_directory(folder_);
    WriteFile(folder_ / "memo0.txt", c.bytes);
    TForm1& form = Start("[Tool]\r\nCodePage="s + c.codePage + "\r\n");
    ASSERT_TRUE(form.FormCloseQuery());
    EXPECT_EQ(ReadFile(folder_ / "memo0.txt"), c.bytes);
    if (!c.edit) continue;
    TForm1& again = Start();
    EXPECT_FALSE(View()->isReadOnly());
    TypeOverLine(View(), 0, "1+2");
    Enter();
    ASSERT_TRUE(again.FormCloseQuery());
    EXPECT_EQ(ReadFile(folder_ / "memo0.txt"), "1+2\r\n=3\r\n" + c.bytes.substr(7));
  }
  // The read-only page is said once, on the bar: no box besides.
  EXPECT_TRUE(errors_.empty()) << ::testing::PrintToString(errors_);
  EXPECT_EQ(form_->Notices()->Text().split('\n').filter("読み取り専用").size(), 1);
}

TEST_F(WindowTest, AnUndecodableByteIsMarkedInThePad) {
  WriteFile(folder_ / "memo0.txt",
            "a\xFF"
            "b");
  Start("[Tool]\r\nCodePage=UTF-8\r\n");
  EXPECT_EQ(View()->PadText(), "a" + TextCodePage::ByteEscape(0xFF) + "b");
  const QList<QTextLayout::FormatRange> marked =
      View()->document()->firstBlock().layout()->formats();
  ASSERT_EQ(marked.size(), 1);
  EXPECT_EQ(marked[0].start, 1);
  EXPECT_EQ(marked[0].length, 2);  // one character beyond the basic plane
}

// Characters of the escape range that come from outside are characters: the page writes them
// as such, never as the bytes that their escapes would stand for.
TEST_F(WindowTest, PastedEscapeRangeCharactersAreNotBytes) {
  TForm1& form = Start("[Tool]\r\nCodePage=UTF-8\r\n");
  QApplication::clipboard()->setText(QString::fromUcs4(U"1\U0010FF41\U0010FF0A\U0010FF00"));
  View()->paste();
  ASSERT_TRUE(form.FormCloseQuery());
  EXPECT_EQ(ReadFile(folder_ / "memo0.txt"), "1\xF4\x8F\xBD\x81\xF4\x8F\xBC\x8A\xF4\x8F\xBC\x80");
}

// As Windows' Notepad writes UTF-8: an ordinary page, whose mark stays in front.
TEST_F(WindowTest, APageWithAByteOrderMarkIsEditable) {
  const std::string mark = "\xEF\xBB\xBF";
  WriteFile(folder_ / "memo0.txt", mark + "1+2");
  TForm1& form = Start("[Tool]\r\nCodePage=UTF-8\r\n");
  EXPECT_FALSE(View()->isReadOnly());
  EXPECT_EQ(View()->PadText(), "1+2");
  Enter();
  ASSERT_TRUE(form.FormCloseQuery());
  EXPECT_TRUE(ReadFile(folder_ / "memo0.txt").starts_with(mark + "1+2\r\n=3"))
      << ReadFile(folder_ / "memo0.txt");
  EXPECT_TRUE(errors_.empty());
}

// Whatever the close writes, the next start reads: a page grown past the limit does not
// replace the page's file; the close asks for another file, and unattended writes a recovery
// file.
TEST_F(WindowTest, APageGrownPastTheLimitDoesNotReplaceItsFile) {
  WriteFile(folder_ / "memo0.txt", "old");
  TForm1& form = Start();
  std::string large;
  while (large.size() <= kMaxPageBytes) large += std::string(1022, 'x') + "\r\n";
  View()->SetPadText(large);
  EXPECT_FALSE(form.FormCloseQuery());
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_NE(asked_[0].find(std::to_string(kMaxPageBytes)), std::string::npos) << asked_[0];
  EXPECT_TRUE(form.FormCloseQuery(false));
  EXPECT_EQ(fs::file_size(folder_ / "memo0.recovered.txt"), large.size());
  EXPECT_EQ(ReadFile(folder_ / "memo0.txt"), "old");
  form_.reset();
  Start();
  EXPECT_EQ(View()->PadText(), "old");
  EXPECT_FALSE(View()->isReadOnly());
}

// A page that cannot be read starts empty and read-only, the start goes on, and nothing
// ever writes over its file.
TEST_F(WindowTest, AnUnreadablePageStartsEmptyAndIsNeverWrittenOver) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::function<bool(const fs::path&)> intact;
  };
  const Case cases[] = {
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       [](const fs::path& p) { return fs::is_fifo(p); }},
      {"folder", [](const fs::path& p) { fs::create_directory(p); },
       [](const fs::path& p) { return fs::is_directory(p); }},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       [](const fs::path& p) { return fs::is_symlink(p); }},
      {"beyond the size limit",
       [](const fs::path& p) {
         WriteFile(p, "");
         fs::resize_file(p, kMaxPageBytes + 1);
       },
       [](const fs::path& p) { return fs::file_size(p) == kMaxPageBytes + 1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    fs::create_directory(folder_);
    const fs::path page = folder_ / "memo0.txt";
    c.make(page);
    errors_.clear();
    TForm1& form = Start("[Tool]\r\nsepa=1\r\n");
    // Said once, on the bar: no box besides.
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    EXPECT_EQ(
        form.Notices()->Text().split('\n').filter(QString::fromStdString(page.string())).size(), 1)
        << form.Notices()->Text().toStdString();
    EXPECT_TRUE(Find<QCheckBox>("sepa")->isChecked());  // the start went on
    EXPECT_EQ(View()->PadText(), "");
    EXPECT_TRUE(View()->isReadOnly());
    Type("typed");
    Enter();
    form.ClearClick();
    EXPECT_EQ(View()->PadText(), "");
    // Away and back: the other page takes text, this one stays as it was.
    form.ApplicationEvents1ShortCut(Qt::Key_1, Qt::ControlModifier, false);
    EXPECT_FALSE(View()->isReadOnly());
    Type("one");
    form.ApplicationEvents1ShortCut(Qt::Key_0, Qt::ControlModifier, false);
    EXPECT_TRUE(View()->isReadOnly());
    EXPECT_TRUE(form.FormCloseQuery());
    EXPECT_TRUE(c.intact(page));
    EXPECT_EQ(ReadFile(folder_ / "memo1.txt"), "one");
  }
}

TEST_F(WindowTest, ACloseWritesEachFileOnce) {
  Start();
  Type("once");
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, folder_.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
  // Through the event loop, as "終了" and SIGTERM end the program: Qt then closes the window.
  QTimer::singleShot(0, form_.get(), [this] { form_->EndProgram(); });
  QApplication::exec();
  std::map<std::string, int> written;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if ((event->mask & IN_MOVED_TO) && event->len > 0) ++written[event->name];
      at += sizeof(inotify_event) + event->len;
    }
  }
  close(watch);
  EXPECT_EQ(written, (std::map<std::string, int>{{"memo0.txt", 1}, {"sumlet.ini", 1}}));
  EXPECT_EQ(ReadFile(folder_ / "memo0.txt"), "once");
}

TEST_F(WindowTest, AStoredSizeBeyondTheWorkAreaIsNeitherUsedNorWrittenBack) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  TForm1& form = Start("[Form]\r\nWidth=2147483647\r\nHeight=2147483647\r\n");
  EXPECT_LE(form.width(), area.width());
  EXPECT_LE(form.height(), area.height());
  ASSERT_TRUE(form.FormCloseQuery());
  const IniFile ini(folder_ / "sumlet.ini");
  EXPECT_EQ(ini.GetInt("Form", "Width", 0), form.width());
  EXPECT_EQ(ini.GetInt("Form", "Height", 0), form.height());
  EXPECT_LE(ini.GetInt("Form", "Height", 0), area.height());
}

TEST_F(WindowTest, WithoutAPlaceForFilesThePagesLiveInMemory) {
  TForm1& form = StartIn(std::nullopt, "'/nowhere' を作成できません: Read-only file system");
  ASSERT_EQ(errors_.size(), 1u);  // said once, at the start
  EXPECT_NE(errors_[0].find("/nowhere"), std::string::npos) << errors_[0];
  EXPECT_EQ(form.geometry(), QRect(0, 0, 630, 460));
  EXPECT_TRUE(form.isVisible());
  Type("zero");
  form.ApplicationEvents1ShortCut(Qt::Key_3, Qt::ControlModifier, false);
  EXPECT_EQ(View()->PadText(), "");
  Type("three");
  form.ApplicationEvents1ShortCut(Qt::Key_0, Qt::ControlModifier, false);
  EXPECT_EQ(View()->PadText(), "zero");
  EXPECT_EQ(errors_.size(), 1u);
  // The close would lose the text: the window stays, with the text in it.
  form.close();
  EXPECT_FALSE(form.FormCloseQuery());
  EXPECT_EQ(errors_.size(), 3u);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(View()->PadText(), "zero");
  form.ClearClick();
  form.ApplicationEvents1ShortCut(Qt::Key_3, Qt::ControlModifier, false);
  form.ClearClick();
  EXPECT_TRUE(form.FormCloseQuery());
}

TEST_F(WindowTest, AnUnreadableSettingsFileGivesTheDefaults) {
  fs::create_directory(folder_ / "sumlet.ini");  // exists, cannot be read as a file
  TForm1& form = Start();
  EXPECT_EQ(form.geometry(), QRect(0, 0, 630, 460));
  EXPECT_TRUE(form.FormCloseQuery());
  EXPECT_TRUE(fs::is_directory(folder_ / "sumlet.ini"));
}

TEST_F(WindowTest, Shortcuts) {
  TForm1& form = Start();
  QAction* dec = Find<QAction>("dec");
  QAction* hex = Find<QAction>("hex");
  QAction* bin = Find<QAction>("bin");
  EXPECT_TRUE(form.ApplicationEvents1ShortCut(Qt::Key_B, Qt::ControlModifier, false));
  EXPECT_TRUE(form.ApplicationEvents1ShortCut(Qt::Key_H, Qt::ControlModifier, false));
  EXPECT_TRUE(form.ApplicationEvents1ShortCut(Qt::Key_D, Qt::ControlModifier, false));
  EXPECT_TRUE(bin->isChecked());
  EXPECT_TRUE(hex->isChecked());
  EXPECT_FALSE(dec->isChecked());
  form.ApplicationEvents1ShortCut(Qt::Key_D, Qt::ControlModifier, false);
  EXPECT_TRUE(dec->isChecked());
  // Ctrl+T shows and hides the page selector; the key goes on.
  EXPECT_FALSE(form.ApplicationEvents1ShortCut(Qt::Key_T, Qt::ControlModifier, false));
  EXPECT_TRUE(Find<QTabBar>("TabControl1")->isVisible());
  form.ApplicationEvents1ShortCut(Qt::Key_T, Qt::ControlModifier, false);
  EXPECT_FALSE(Find<QTabBar>("TabControl1")->isVisible());
  // HomeClear on: Home clears, also with Ctrl; Ctrl+N does nothing.
  Type("abc");
  EXPECT_FALSE(form.ApplicationEvents1ShortCut(Qt::Key_N, Qt::ControlModifier, false));
  EXPECT_EQ(View()->PadText(), "abc");
  QTest::keyClick(View(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(View()->PadText(), "");
  // HomeClear off: Ctrl+N clears, Home only moves the caret.
  Find<QCheckBox>("HomeClear")->setChecked(false);
  Type("xyz");
  QTest::keyClick(View(), Qt::Key_Home);
  EXPECT_EQ(View()->PadText(), "xyz");
  EXPECT_EQ(View()->textCursor().position(), 0);
  EXPECT_TRUE(form.ApplicationEvents1ShortCut(Qt::Key_N, Qt::ControlModifier, false));
  EXPECT_EQ(View()->PadText(), "");
}

// Where the caret and the selection stand.
std::pair<int, int> Caret(const QPlainTextEdit* view) {
  return {view->textCursor().anchor(), view->textCursor().position()};
}

TEST_F(WindowTest, EveryClearIsOneEditThatUndoBringsBack) {
  struct Case {
    const char* name;
    bool homeClear;
    std::function<void()> clear;
  };
  const Case cases[] = {
      {"Home", true, [this] { QTest::keyClick(View(), Qt::Key_Home); }},
      {"Ctrl+N", false,
       [this] {
         EXPECT_TRUE(form_->ApplicationEvents1ShortCut(Qt::Key_N, Qt::ControlModifier, false));
       }},
      {"the New button", true, [this] { Find<QAction>("Clear")->trigger(); }},
  };
  const std::pair<const char*, std::function<void()>> undos[] = {
      {"Ctrl+Z", [this] { QTest::keyClick(View(), Qt::Key_Z, Qt::ControlModifier); }},
      {"UNDO", [this] { Find<QAction>("UNDO1")->trigger(); }},
  };
  for (const auto& c : cases) {
    for (const auto& [undoName, undo] : undos) {
      SCOPED_TRACE(std::string(c.name) + ", " + undoName);
      Start(c.homeClear ? "[Tool]\r\nHomeClear=1\r\n" : "[Tool]\r\nHomeClear=0\r\n");
      Type("1+2");
      Enter();
      Type("typo");
      // Its own edit before the clear: a deleted letter stays deleted.
      QTest::keyClick(View(), Qt::Key_Backspace);
      QTextCursor selection = View()->textCursor();
      selection.setPosition(2);
      selection.setPosition(6, QTextCursor::KeepAnchor);
      View()->setTextCursor(selection);
      c.clear();
      EXPECT_EQ(View()->PadText(), "");
      undo();
      EXPECT_EQ(View()->PadText(), "1+2\r\n=3\r\ntyp");
      EXPECT_EQ(Caret(View()), std::make_pair(2, 6));
      undo();
      EXPECT_EQ(View()->PadText(), "1+2\r\n=3\r\ntypo");
      EXPECT_TRUE(errors_.empty());
    }
  }
}

TEST_F(WindowTest, AClearIsUndoneOnlyUntilThePageIsLeft) {
  TForm1& form = Start();
  Type("kept");
  QTest::keyClick(View(), Qt::Key_Home);
  form.ApplicationEvents1ShortCut(Qt::Key_1, Qt::ControlModifier, false);
  form.ApplicationEvents1ShortCut(Qt::Key_0, Qt::ControlModifier, false);
  QTest::keyClick(View(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(View()->PadText(), "");
  // An undone clear that new typing replaced restores no old caret.
  Type("abcdef");
  View()->moveCursor(QTextCursor::Start);
  View()->moveCursor(QTextCursor::NextCharacter);
  form.ClearClick();
  QTest::keyClick(View(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(View()->PadText(), "abcdef");
  EXPECT_EQ(Caret(View()), std::make_pair(1, 1));
  Type("X");
  QTest::keyClick(View(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(View()->PadText(), "abcdef");
  EXPECT_EQ(Caret(View()), std::make_pair(1, 1));
}

TEST_F(WindowTest, TheFirstHomeClearOfARunSaysHowToGetThePageBack) {
  Start();
  QWidget* bar = Find<QWidget>("NoticeBar");
  form_->Notices()->CloseButton()->click();  // the start's own notices (no hotkeys here)
  EXPECT_FALSE(bar->isVisible());
  QTest::keyClick(View(), Qt::Key_Home);  // nothing to clear: nothing to say
  EXPECT_FALSE(bar->isVisible());
  Type("one");
  Find<QAction>("Clear")->trigger();  // the button says nothing
  EXPECT_FALSE(bar->isVisible());
  Type("two");
  QTest::keyClick(View(), Qt::Key_Home);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(form_->Notices()->Text().toStdString(),
            "Home キーでページを消去しました — Ctrl+Z で元に戻せます");
  EXPECT_TRUE(View()->hasFocus());  // the notice takes no key
  form_->Notices()->CloseButton()->click();
  EXPECT_FALSE(bar->isVisible());
  Type("three");
  QTest::keyClick(View(), Qt::Key_Home);
  EXPECT_EQ(View()->PadText(), "");
  EXPECT_FALSE(bar->isVisible());
}

// "Ctrl+Z brings it back" goes once Ctrl+Z has brought it back, or once a page switch has
// taken the undo away; other notices stay.
TEST_F(WindowTest, TheHomeClearNoticeGoesWithItsUndo) {
  const std::pair<const char*, std::function<void()>> ends[] = {
      {"undone", [this] { QTest::keyClick(View(), Qt::Key_Z, Qt::ControlModifier); }},
      {"page switch", [this] { QTest::keyClick(View(), Qt::Key_1, Qt::ControlModifier); }},
  };
  for (const auto& [name, end] : ends) {
    SCOPED_TRACE(name);
    form_.reset();
    Start();
    form_->Notices()->CloseButton()->click();
    form_->ShowNotice(QStringLiteral("another notice"));
    Type("text");
    QTest::keyClick(View(), Qt::Key_Home);
    ASSERT_EQ(form_->Notices()->Text().split('\n').size(), 2);
    end();
    EXPECT_EQ(form_->Notices()->Text(), "another notice");
    EXPECT_TRUE(form_->Notices()->isVisible());
  }
}

TEST_F(WindowTest, HomeInAPanelFieldClearsThePad) {
  Start();
  Type("abc");
  Find<QAction>("hensu")->trigger();
  QLineEdit* field = Find<QLineEdit>("A");
  field->setFocus();
  QTest::keyClick(field, Qt::Key_Home);
  EXPECT_EQ(View()->PadText(), "");
  EXPECT_EQ(field->text(), "0");
}

TEST_F(WindowTest, TranslucentOnlyInTheBackground) {
  TForm1& form = Start();
  form.ApplicationEvents1Deactivate();
  EXPECT_DOUBLE_EQ(form.windowOpacity(), 1.0);  // Trans off
  Find<QCheckBox>("Trans")->click();
  EXPECT_TRUE(Hantou::IsLayered(&form));
  EXPECT_DOUBLE_EQ(form.windowOpacity(), 1.0);
  form.ApplicationEvents1Deactivate();
  EXPECT_NEAR(form.windowOpacity(), 150.0 / 255.0, 0.005);
  form.ApplicationEvents1Activate();
  EXPECT_DOUBLE_EQ(form.windowOpacity(), 1.0);
  Find<QCheckBox>("Trans")->click();
  form.ApplicationEvents1Deactivate();
  EXPECT_FALSE(Hantou::IsLayered(&form));
  EXPECT_DOUBLE_EQ(form.windowOpacity(), 1.0);
}

TEST_F(WindowTest, TheCloseButtonHidesWhenResident) {
  TForm1& form = Start("[Tool]\r\nStay=0\r\n");
  Find<QCheckBox>("Stay")->setChecked(true);
  Type("kept");
  form.SpeedButton1Click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(fs::exists(folder_ / "memo0.txt"));
  form.ShowFromOutside();
  EXPECT_TRUE(form.isVisible());
  form.ToggleVisible();
  EXPECT_FALSE(form.isVisible());
  form.ToggleVisible();
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(fs::exists(folder_ / "memo0.txt"));
}

TEST_F(WindowTest, AWindowManagerCloseRunsTheCloseQuery) {
  TForm1& form = Start();
  Type("from the wm");
  form.close();
  EXPECT_EQ(ReadFile(folder_ / "memo0.txt"), "from the wm");
  EXPECT_TRUE(fs::exists(folder_ / "sumlet.ini"));
}

// Names `path` in a file dialog as a user would type it. The dialog takes no name while its
// name field has the focus, which it may have by then.
void ChooseFile(QFileDialog* files, const std::filesystem::path& path) {
  files->setFocus();
  files->selectFile(QString::fromStdString(path.string()));
}

// Runs `act` once the next modal dialog is open (a message box, the file dialog). A dialog
// that `act` leaves open is rejected, so that a fault fails the test instead of hanging it.
void WhenADialogOpens(std::function<void(QWidget* dialog)> act) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, act] {
    if (QWidget* dialog = QApplication::activeModalWidget()) {
      poll->deleteLater();
      poll->stop();
      act(dialog);
      if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        ADD_FAILURE() << "the dialog is still open";
        open->reject();
      }
    }
  });
  poll->start(10);
}

TEST_F(WindowTest, ThePadHasTheKeyboardWheneverTheWindowComesUp) {
  form_ = std::make_unique<TForm1>(folder_);
  form_->SetErrorSink([this](const std::string& text) { errors_.push_back(text); });
  form_->FormCreate();
  // No click, no Tab: the first key goes to the pad.
  EXPECT_EQ(form_->focusWidget(), View());
  for (const char* name : {"SpeedButton1", "NoticeClose"}) {
    EXPECT_EQ(Find<QWidget>(name)->focusPolicy(), Qt::NoFocus) << name;
  }
  for (QToolButton* button : Find<QToolBar>("ToolBar")->findChildren<QToolButton*>()) {
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus)
        << button->defaultAction()->objectName().toStdString();
  }
  QApplication::setActiveWindow(form_.get());
  const auto padHasFocus = [this] { return QApplication::focusWidget() == View(); };
  Find<QAction>("hensu")->trigger();
  Find<QLineEdit>("A")->setFocus();
  Find<QAction>("hensu")->trigger();  // the panel goes, the keys come back to the pad
  EXPECT_TRUE(padHasFocus());
  Find<QAction>("ToolButton3")->trigger();
  EXPECT_TRUE(padHasFocus());
  Find<QAction>("ToolButton3")->trigger();
  Find<QCheckBox>("Stay")->setFocus();
  form_->ToggleVisible();
  form_->ToggleVisible();
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(form_->focusWidget(), View());
  Find<QCheckBox>("Trans")->setFocus();
  form_->ShowFromOutside();
  EXPECT_EQ(form_->focusWidget(), View());
}

// F2 and F3 take the keyboard to a panel and back; Tab goes round the open panel.
TEST_F(WindowTest, ThePanelsAreReachedFromTheKeyboard) {
  Start();
  const auto key = [](int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(code), modifiers);
  };
  const auto focus = [] {
    QWidget* widget = QApplication::focusWidget();
    return widget ? widget->objectName().toStdString() : std::string("(none)");
  };
  key(Qt::Key_F2);
  EXPECT_TRUE(Find<QWidget>("Panel5")->isVisible());
  EXPECT_TRUE(Find<QAction>("ToolButton3")->isChecked());
  EXPECT_EQ(focus(), "Trans");
  key(Qt::Key_Tab);
  EXPECT_EQ(focus(), "Pittiri");
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focus(), "Autostart");  // round the end
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focus(), "sepa");
  key(Qt::Key_Space);
  EXPECT_TRUE(Find<QCheckBox>("sepa")->isChecked());
  key(Qt::Key_Escape);
  EXPECT_EQ(focus(), "View");
  EXPECT_TRUE(form_->isVisible());  // Escape out of a panel does not hide the window
  key(Qt::Key_F2);                  // the panel is open: the keys go into it
  EXPECT_EQ(focus(), "Trans");
  key(Qt::Key_F2);  // and out again, closing it
  EXPECT_FALSE(Find<QWidget>("Panel5")->isVisible());
  EXPECT_EQ(focus(), "View");

  key(Qt::Key_F3);
  EXPECT_TRUE(Find<QWidget>("Panel2")->isVisible());
  EXPECT_EQ(focus(), "A");
  QTest::keyClicks(QApplication::focusWidget(), "5");  // the "0" was selected
  for (int i = 0; i < 8; ++i) key(Qt::Key_Tab);
  EXPECT_EQ(focus(), "Max");
  key(Qt::Key_Escape);
  key(Qt::Key_Tab);  // in the pad a tab is text
  EXPECT_EQ(View()->PadText(), "\t");
  key(Qt::Key_Backspace);
  Type("a");
  Enter();
  EXPECT_EQ(View()->PadText(), "a\r\n=5\r\n");
  EXPECT_TRUE(Find<QCheckBox>("Trans")->focusPolicy() == Qt::TabFocus);
  EXPECT_TRUE(Find<QPushButton>("Button1")->focusPolicy() == Qt::TabFocus);
}

// At the narrowest width the window allows, in either language, every toolbar button is in
// sight, every option shows its whole caption and a variable field holds any 32-bit value.
TEST_F(WindowTest, TheNarrowestWindowCutsNothing) {
  for (const int language : {texts::kJapanese, texts::kEnglish}) {
    SCOPED_TRACE(language == texts::kJapanese ? "Japanese" : "English");
    testing::UiLanguageScope scope(language);
    form_.reset();
    Start("[Form]\r\nWidth=100\r\nHeight=300\r\n");
    form_->show();
    EXPECT_EQ(form_->width(), form_->minimumWidth());
    EXPECT_LT(form_->minimumWidth(), 500);
    Find<QAction>("ToolButton3")->trigger();
    Find<QAction>("hensu")->trigger();
    QApplication::processEvents();
    auto* toolBar = Find<QToolBar>("ToolBar");
    for (QAction* action : toolBar->actions()) {
      if (action->isSeparator()) continue;
      QWidget* button = toolBar->widgetForAction(action);
      EXPECT_TRUE(button->isVisible()) << action->objectName().toStdString();
      EXPECT_LE(button->geometry().right(), toolBar->contentsRect().right())
          << action->objectName().toStdString();
    }
    auto* options = Find<QWidget>("Panel5");
    EXPECT_GE(options->x(), 0);
    EXPECT_LE(options->geometry().right(), options->parentWidget()->width() - 1);
    for (QCheckBox* box : options->findChildren<QCheckBox*>()) {
      EXPECT_GE(box->width(), box->sizeHint().width()) << box->text().toStdString();
    }
    auto* field = Find<QLineEdit>("Min");
    field->setText(QStringLiteral("-2147483648"));
    EXPECT_GE(field->width(), field->fontMetrics().horizontalAdvance(field->text()) + 2 * 2 + 2 * 2)
        << "frame and margins on each side";
    auto* loop = Find<QPushButton>("Button1");
    EXPECT_GE(loop->width(), loop->sizeHint().width());
  }
}

// Bounds from a larger screen (or a smaller scale factor) come back inside this one's work
// area, and what is saved is never larger than the screen.
TEST_F(WindowTest, TheWindowFitsTheScreenItStartsOn) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  TForm1& form = Start(QStringLiteral("[Form]\r\nTop=%1\r\nLeft=%2\r\nWidth=%3\r\nHeight=%4\r\n")
                           .arg(area.bottom() - 10)
                           .arg(area.right() - 10)
                           .arg(area.width() + 700)
                           .arg(area.height() + 500)
                           .toStdString());
  EXPECT_TRUE(area.contains(form.geometry())) << form.geometry().x() << "," << form.geometry().y()
                                              << " " << form.width() << "x" << form.height();
  form.resize(screen.width() + 300, screen.height() + 200);  // the window manager allowed it
  ASSERT_TRUE(form.FormCloseQuery());
  const IniFile ini(folder_ / "sumlet.ini");
  EXPECT_LE(ini.GetInt("Form", "Width", 0), screen.width());
  EXPECT_LE(ini.GetInt("Form", "Height", 0), screen.height());
  EXPECT_GT(ini.GetInt("Form", "Height", 0), 0);
}

// The file dialogs' filters read "text file(*.txt)" and "all", and "all" shows every file.
// The option 常駐する explains itself in a tip that wraps within the window.
TEST_F(WindowTest, FileFiltersAndTheResidentTip) {
  TForm1& form = Start();
  WriteFile(folder_ / "no-extension", "x");
  WhenADialogOpens([&](QWidget* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(files, nullptr);
    auto* types = files->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    std::vector<std::string> captions;
    for (int i = 0; i < types->count(); ++i) captions.push_back(types->itemText(i).toStdString());
    EXPECT_EQ(captions, (std::vector<std::string>{"text file(*.txt)", "all"}));
    files->setDirectory(QString::fromStdString(folder_.string()));
    files->selectNameFilter(files->nameFilters().at(1));
    auto* list = files->findChild<QListView*>("listView");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] {
      const QModelIndex root = list->rootIndex();
      for (int row = 0; row < list->model()->rowCount(root); ++row) {
        if (list->model()->index(row, 0, root).data().toString() == "no-extension") return true;
      }
      return false;
    }));
    files->reject();
  });
  form.FileOpenClick();

  auto* stay = Find<QCheckBox>("Stay");
  QToolTip::showText(form.mapToGlobal(QPoint(10, 10)), stay->toolTip(), stay);
  QWidget* tip = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->inherits("QTipLabel") && widget->isVisible()) tip = widget;
  }
  ASSERT_NE(tip, nullptr);
  EXPECT_LE(tip->width(), form.width());
  EXPECT_GT(tip->height(), 2 * tip->fontMetrics().height());  // wrapped, not cut
  QToolTip::hideText();
}

TEST_F(WindowTest, EachPageKeepsItsCaret) {
  WriteFile(folder_ / "memo1.txt", "one\r\ntwo");
  TForm1& form = Start();
  Type("abcdef");
  QTextCursor cursor = View()->textCursor();
  cursor.setPosition(2);
  View()->setTextCursor(cursor);
  QTest::keyClick(View(), Qt::Key_1, Qt::ControlModifier);
  ASSERT_EQ(form.CurrentPage(), 1);
  // A page loaded for the first time has the caret at its end.
  EXPECT_EQ(View()->textCursor().position(), 7);
  EXPECT_EQ(QApplication::focusWidget(), View());
  QTest::keyClick(View(), Qt::Key_0, Qt::ControlModifier);
  Type("X");
  EXPECT_EQ(View()->PadText(), "abXcdef");
  Find<QTabBar>("TabControl1")->setCurrentIndex(1);
  Type("!");
  EXPECT_EQ(View()->PadText(), "one\r\ntwo!");
}

TEST_F(WindowTest, CommandKeys) {
  TForm1& form = Start();
  Type("x");
  QTest::keyClick(View(), Qt::Key_F1);
  EXPECT_EQ(View()->Line(1), "<<SUMLET ver 0.16>>");
  View()->SetPadText("saved by key");

  // Ctrl+S asks for a name and writes the pad there; the pad has the keys again after.
  const fs::path saved = folder_ / "saved.txt";
  WhenADialogOpens([&](QWidget* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptSave);
    ChooseFile(files, saved);
    static_cast<QDialog*>(files)->accept();
  });
  QTest::keyClick(View(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(ReadFile(saved), "saved by key");
  EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::focusWidget() == View(); }));

  // Ctrl+O reads a file into the page, the caret at its end.
  WriteFile(folder_ / "opened.txt", "a\r\nb");
  WhenADialogOpens([&](QWidget* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptOpen);
    ChooseFile(files, folder_ / "opened.txt");
    static_cast<QDialog*>(files)->accept();
  });
  QTest::keyClick(View(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(View()->PadText(), "a\r\nb");
  EXPECT_EQ(View()->textCursor().position(), 3);
  EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::focusWidget() == View(); }));

  // The context menu on the Menu key and on Shift+F10.
  auto* menu = Find<QMenu>("ViewMenu");
  for (const auto& [key, modifiers] :
       {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
    QTest::keyClick(View(), key, modifiers);
    EXPECT_TRUE(menu->isVisible()) << key;
    menu->hide();
    QApplication::setActiveWindow(&form);
    View()->setFocus();
  }

  // Escape leaves a selection to the edit; without one, it hides the window as Pause does.
  View()->selectAll();
  QTest::keyClick(View(), Qt::Key_Escape);
  EXPECT_TRUE(form.isVisible());
  View()->moveCursor(QTextCursor::End);
  QTest::keyClick(View(), Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(fs::exists(folder_ / "memo0.txt"));
  form.ShowFromOutside();

  // Ctrl+Q ends through the close query, which writes the page and the settings.
  QTest::keyClick(View(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(ReadFile(folder_ / "memo0.txt"), "a\r\nb");
  EXPECT_TRUE(fs::exists(folder_ / "sumlet.ini"));
  EXPECT_TRUE(errors_.empty());
}

TEST_F(WindowTest, TheKeysAreShownInTheHintsAndTheMenus) {
  Start();
  const std::map<std::string, std::string> hints{
      {"Clear", "Home"}, {"FileOpen", "Ctrl+O"}, {"FileSave", "Ctrl+S"}, {"dec", "Ctrl+D"},
      {"hex", "Ctrl+H"}, {"bin", "Ctrl+B"},      {"ToolButton2", "F1"},
  };
  for (const auto& [name, key] : hints) {
    EXPECT_TRUE(Find<QAction>(name.c_str())->toolTip().contains(QString::fromStdString(key)))
        << name;
  }
  Find<QCheckBox>("HomeClear")->setChecked(false);
  EXPECT_TRUE(Find<QAction>("Clear")->toolTip().contains("Ctrl+N"));
  const std::map<std::string, std::string> entries{
      {"UNDO1", "\tCtrl+Z"},  {"CUT1", "\tCtrl+X"},       {"COPY1", "\tCtrl+C"},
      {"PASTE1", "\tCtrl+V"}, {"SelectAll1", "\tCtrl+A"}, {"Exit1", "\tCtrl+Q"},
  };
  for (const auto& [name, key] : entries) {
    EXPECT_TRUE(Find<QAction>(name.c_str())->text().endsWith(QString::fromStdString(key))) << name;
  }
}

TEST_F(WindowTest, NoticesAreShownOnceAboveThePad) {
  fs::create_directory(folder_ / "sumlet.ini");  // cannot be read
  TForm1& form = Start();
  NoticeBar* notice = form.Notices();
  EXPECT_TRUE(notice->isVisible());
  // No hotkeys here (no X11): said once, with what to do instead, though both the start
  // and the grab found out.
  const QStringList lines = notice->Text().split('\n');
  EXPECT_EQ(lines.filter("sumlet --toggle").size(), 1) << lines.join("|").toStdString();
  EXPECT_EQ(lines.filter("設定ファイル").size(), 1);
  Find<QToolButton>("NoticeClose")->click();
  EXPECT_FALSE(notice->isVisible());
  EXPECT_FALSE(notice->ShowOnce(lines[0]));
  EXPECT_FALSE(notice->isVisible());
  EXPECT_TRUE(notice->ShowOnce("new"));
  EXPECT_EQ(notice->Text(), "new");
}

TEST_F(WindowTest, AnUnknownCodePageIsANoticeNotABox) {
  TForm1& form = Start("[Tool]\r\nCodePage=NOPE\r\n");
  EXPECT_EQ(form.Notices()->Text().split('\n').filter("NOPE").size(), 1);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(WindowTest, ResidentWithoutATrayTheWindowShowsAndTheCloseButtonEnds) {
  tray_ = false;
  TForm1& form = Start("[Tool]\r\nStay=1\r\n");
  EXPECT_TRUE(form.isVisible());
  Type("kept");
  form.SpeedButton1Click();
  EXPECT_EQ(ReadFile(folder_ / "memo0.txt"), "kept");
  EXPECT_TRUE(Find<QCheckBox>("Stay")->toolTip().contains("通知領域"));
}

TEST_F(WindowTest, CtrlEnterOnlyBreaksTheLine) {
  Start();
  Type("1+2");
  Enter(Qt::ControlModifier);
  Type("3");
  EXPECT_EQ(View()->PadText(), "1+2\r\n3");
}

TEST_F(WindowTest, TheCalculationToggleShowsItsCaption) {
  Start();
  auto* toolBar = Find<QToolBar>("ToolBar");
  auto* culc = qobject_cast<QToolButton*>(toolBar->widgetForAction(Find<QAction>("culc")));
  ASSERT_NE(culc, nullptr);
  EXPECT_EQ(culc->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
  EXPECT_EQ(culc->text(), QString::fromUtf8("計算優先"));
  EXPECT_EQ(form_->windowTitle(), "SUMLET");
}

TEST_F(WindowTest, ADarkPaletteRedrawsTheGlyphsAndTheTitleStrip) {
  TForm1& form = Start();
  QPalette dark = form.palette();
  dark.setColor(QPalette::Window, QColor(40, 40, 40));
  dark.setColor(QPalette::WindowText, QColor(220, 220, 220));
  dark.setColor(QPalette::Mid, QColor(130, 130, 130));
  auto* strip = Find<TitleStrip>("Panel3");
  EXPECT_EQ(strip->Grey(), QColor(128, 128, 128));
  // A Mid that stands out from the window by 3:1 is the strip's colour.
  form.setPalette(dark);
  EXPECT_EQ(strip->Grey(), QColor(130, 130, 130));
  // One too near the window is not: the strip would not show on the toolbar.
  dark.setColor(QPalette::Mid, QColor(90, 90, 90));
  form.setPalette(dark);
  EXPECT_GE(ContrastRatio(strip->Grey(), dark.color(QPalette::Window)), 3.0);
  EXPECT_GE(
      ContrastRatio(strip->closeButton()->palette().color(QPalette::ButtonText), strip->Grey()),
      4.5);
  // The "x=" glyph's "=" is drawn in the window text colour.
  const QImage glyph = Find<QAction>("hensu")->icon().pixmap(16, 16).toImage();
  EXPECT_EQ(QColor(glyph.pixel(10, 5)), QColor(220, 220, 220));
}

TEST_F(WindowTest, TheTitleStripMovesTheWindowWithTheLeftButtonOnly) {
  TForm1& form = Start("[Form]\r\nLeft=200\r\nTop=150\r\nWidth=400\r\nHeight=300\r\n");
  QWidget* strip = Find<QWidget>("Panel3");
  const QPoint grab(60, 5);
  QTest::mousePress(strip, Qt::RightButton, Qt::NoModifier, grab);
  QTest::mouseMove(strip, grab + QPoint(-100, 40));
  QTest::mouseRelease(strip, Qt::RightButton, Qt::NoModifier, grab + QPoint(-100, 40));
  EXPECT_EQ(form.pos(), QPoint(200, 150));
  // Dragged to 10 pixels from the work area's left edge: it snaps there.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, grab);
  QTest::mouseMove(strip, grab + QPoint(area.left() + 10 - 200, 30));
  EXPECT_EQ(form.pos(), QPoint(area.left(), 180));
  QTest::mouseRelease(strip, Qt::LeftButton);
  Find<QCheckBox>("Pittiri")->setChecked(false);
  QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, grab);
  QTest::mouseMove(strip, grab + QPoint(10, 0));
  QTest::mouseRelease(strip, Qt::LeftButton);
  EXPECT_EQ(form.pos(), QPoint(area.left() + 10, 180));
}

TEST_F(WindowTest, HantouClampsAlpha) {
  Hantou hantou;
  EXPECT_EQ(hantou.Alpha(), 200u);
  hantou.SetAlpha(300);
  EXPECT_EQ(hantou.Alpha(), 255u);
}

}  // namespace
}  // namespace sumlet
