/*
 * Checks that a lowercase "m" stays readable in the chosen fonts by looking at drawn pixels. For
 * each FontSet the test writes a fontconfig file that names the set's folders, starts the sample
 * program under a cleaned environment and waits for it to end. It then reads the printed lines for
 * family and sizes, and the picture named after each line's role for the stems. A set whose fonts
 * are not installed is skipped.
 */
#include "shell/fonts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace sumlet {
namespace {

// The dark runs across the middle row of the ink: three for an "m" whose stems stand apart,
// none or one for a grey block.
int StemsAcrossTheMiddle(const QImage& image) {
  // Starting with top past the end and bottom at -1 makes an image with no ink recognizable:
  // bottom stays negative and the count is 0.
  int top = image.height(), bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // The ink's extent takes in faint edges, below 250, while a stem must be properly dark,
      // below 128, so light grey between the stems does not join them.
      if (qGray(image.pixel(x, y)) < 250) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  if (bottom < 0) return 0;
  const int y = (top + bottom) / 2;
  int runs = 0;
  bool dark = false;
  for (int x = 0; x < image.width(); ++x) {
    const bool here = qGray(image.pixel(x, y)) < 128;
    // A run is counted at its first dark pixel: light, dark, dark, light, dark adds up to 2.
    runs += here && !dark;
    dark = here;
  }
  return runs;
}

struct Chosen {
  std::string family;
  int pixels = 0;
  int desktopPixels = 0;
};

struct FontSet {
  const char* name;
  const char* lang;
  std::vector<const char*> folders;    // DejaVu's first: the others need it for nothing
  std::vector<std::string> padFamily;  // fontconfig's default for the language, by its names
  bool padGrows;                       // the desktop's 12 px leave "m" too narrow
  bool windowGrows;
};

void PrintTo(const FontSet& set, std::ostream* out) {
  *out << set.name;
}

// The pad's and window's fonts under a language with only `set`'s fonts, from a fresh
// process: fontconfig reads the language and its configuration once.
class FontsTest : public ::testing::TestWithParam<FontSet> {};

TEST_P(FontsTest, LowercaseMKeepsThreeStems) {
  const FontSet& set = GetParam();
  for (const char* folder : set.folders) {
    if (!QDir(folder).exists()) {
      GTEST_SKIP() << folder << " is not installed";
    }
  }
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  QString config = QStringLiteral("<?xml version=\"1.0\"?>\n<fontconfig>\n");
  for (const char* folder : set.folders) config += QStringLiteral("<dir>%1</dir>\n").arg(folder);
  config += QStringLiteral("<cachedir>%1/cache</cachedir>\n").arg(work.path());
  // The system's own rules stay in force, as they decide a language's default family.
  config += QStringLiteral("<include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n");
  config += QStringLiteral("</fontconfig>\n");
  QFile file(work.filePath("fonts.conf"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(config.toUtf8());
  file.close();

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // LC_ALL and LC_CTYPE take precedence over LANG, and the Qt variables can change the sizes, so a
  // value inherited from the caller would upset the comparison.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANGUAGE", "FC_LANG", "QT_SCALE_FACTOR",
                           "QT_FONT_DPI", "QT_QPA_PLATFORMTHEME"}) {
    environment.remove(QString::fromLatin1(name));
  }
  environment.insert("LANG", set.lang);
  environment.insert("FONTCONFIG_FILE", file.fileName());
  environment.insert("XDG_CONFIG_HOME", work.path());
  environment.insert("XDG_CACHE_HOME", work.path());
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  QProcess sample;
  sample.setProcessEnvironment(environment);
  sample.start(QStringLiteral(FONT_SAMPLE), {work.path()});
  ASSERT_TRUE(sample.waitForFinished(60000));
  // The sample exits with 0 only after saving both pictures, so the files read below exist.
  ASSERT_EQ(sample.exitCode(), 0) << sample.readAllStandardError().toStdString();

  for (const QByteArray& line : sample.readAllStandardOutput().split('\n')) {
    if (line.isEmpty()) continue;
    // A family name may contain spaces, so the role ends at the first space and the rest is split
    // at the bars.
    const QString role = QString::fromUtf8(line.left(line.indexOf(' ')));
    const QStringList fields = QString::fromUtf8(line.mid(line.indexOf(' ') + 1)).split('|');
    ASSERT_EQ(fields.size(), 3) << line.toStdString();
    const Chosen chosen{fields[0].toStdString(), fields[1].toInt(), fields[2].toInt()};
    SCOPED_TRACE(role.toStdString() + ": " + chosen.family + " " + std::to_string(chosen.pixels) +
                 " px");
    const QImage image(work.filePath(role + ".png"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(StemsAcrossTheMiddle(image), 3);
    if (role == QLatin1String("pad")) {
      EXPECT_NE(std::find(set.padFamily.begin(), set.padFamily.end(), chosen.family),
                set.padFamily.end());
    }
    if (role == QLatin1String("pad") ? set.padGrows : set.windowGrows) {
      EXPECT_GT(chosen.pixels, chosen.desktopPixels);
    } else {
      EXPECT_EQ(chosen.pixels, chosen.desktopPixels);
    }
  }
}

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu";
const char* const kIpaGothic = "/usr/share/fonts/opentype/ipafont-gothic";
const char* const kNotoCjk = "/usr/share/fonts/opentype/noto";

// With IPAGothic both fonts have to grow in Japanese; in English the same folders must change
// nothing, since DejaVu Sans Mono is the pad's font there. The names become part of the test
// names, so they must be unique and purely alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    , FontsTest,
    ::testing::Values(
        FontSet{"JapaneseWithIpaGothic",
                "ja_JP.UTF-8",
                {kDejaVu, kIpaGothic},
                {"IPAGothic", "IPAゴシック"},
                true,
                true},
        FontSet{"JapaneseWithNotoCjk",
                "ja_JP.UTF-8",
                {kDejaVu, kNotoCjk},
                {"Noto Sans Mono CJK JP"},
                true,
                false},
        FontSet{
            "JapaneseWithOnlyDejaVu", "ja_JP.UTF-8", {kDejaVu}, {"DejaVu Sans Mono"}, false, false},
        FontSet{"EnglishWithIpaGothic",
                "en_US.UTF-8",
                {kDejaVu, kIpaGothic},
                {"DejaVu Sans Mono"},
                false,
                false}),
    [](const ::testing::TestParamInfo<FontSet>& info) { return info.param.name; });

}  // namespace
}  // namespace sumlet
