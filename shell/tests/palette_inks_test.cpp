// What the program draws in its own colours must show on what it sits on, under the palettes
// that desktops give it: Qt's defaults, Qt's GTK theme with Adwaita:dark, Qt's KDE theme with
// Breeze Dark, a high-contrast scheme, and a theme whose tooltip colours do not go together.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/text_code_page.h"
#include "shell/glyphs.h"
#include "shell/notice_bar.h"
#include "shell/pad_view.h"
#include "shell/title_strip.h"

namespace sumlet {
namespace {

struct NamedPalette {
  std::string name;
  QPalette palette;
};

// The roles as the themes set them (read from the running themes on Debian 12).
QPalette Palette(QColor window, QColor windowText, QColor base, QColor button, QColor buttonText,
                 QColor mid, QColor toolTipBase, QColor toolTipText) {
  QPalette palette;
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, windowText);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::Text, windowText);
  palette.setColor(QPalette::Button, button);
  palette.setColor(QPalette::ButtonText, buttonText);
  palette.setColor(QPalette::Mid, mid);
  palette.setColor(QPalette::ToolTipBase, toolTipBase);
  palette.setColor(QPalette::ToolTipText, toolTipText);
  return palette;
}

std::vector<NamedPalette> Palettes() {
  const QColor black(0, 0, 0), white(255, 255, 255), yellow(255, 255, 0);
  return {
      {"QtDefault", Palette({239, 239, 239}, black, white, {239, 239, 239}, black, {184, 184, 184},
                            {255, 255, 220}, black)},
      {"AdwaitaDark", Palette({50, 50, 50}, {240, 240, 240}, {36, 36, 36}, {50, 50, 50},
                              {240, 240, 240}, {38, 38, 38}, {255, 255, 220}, black)},
      {"BreezeDark", Palette({32, 35, 38}, {252, 252, 252}, {20, 22, 24}, {41, 44, 48},
                             {252, 252, 252}, {55, 59, 64}, {41, 44, 48}, {252, 252, 252})},
      {"HighContrast", Palette(black, white, black, black, yellow, black, black, white)},
      {"HighContrastLight", Palette(white, black, white, white, black, white, white, black)},
      {"MismatchedToolTip",
       Palette({53, 53, 53}, {230, 230, 230}, {35, 35, 35}, {53, 53, 53}, {230, 230, 230},
               {100, 100, 100}, {255, 255, 220}, {230, 230, 230})},
  };
}

void PrintTo(const NamedPalette& palette, std::ostream* out) {
  *out << palette.name;
}

class PaletteInksTest : public ::testing::TestWithParam<NamedPalette> {};

TEST_P(PaletteInksTest, TheTitleStripCanBeSeenOnTheToolbarAndItsCloseButtonOnIt) {
  const QPalette& palette = GetParam().palette;
  TitleStrip strip;
  strip.setPalette(palette);
  EXPECT_GE(ContrastRatio(strip.Grey(), palette.color(QPalette::Window)), 3.0);
  const QColor ink = strip.closeButton()->palette().color(QPalette::ButtonText);
  EXPECT_GE(ContrastRatio(ink, strip.Grey()), 4.5);
}

TEST_P(PaletteInksTest, TheNoticeAndItsCloseButtonCanBeReadOnTheNoticeBar) {
  const QPalette& palette = GetParam().palette;
  NoticeBar bar;
  bar.setPalette(palette);
  const QColor background = bar.palette().color(bar.backgroundRole());
  const auto* label = bar.findChild<QLabel*>("NoticeText");
  ASSERT_NE(label, nullptr);
  EXPECT_GE(ContrastRatio(label->palette().color(label->foregroundRole()), background), 4.5);
  EXPECT_GE(ContrastRatio(bar.CloseButton()->palette().color(QPalette::ButtonText), background),
            4.5);
}

// A byte the code page cannot show stands as an escape, marked red on a red tint of the pad.
TEST_P(PaletteInksTest, TheMarkOfAnUndecodableByteCanBeRead) {
  PadView view;
  view.setPalette(GetParam().palette);
  view.setPlainText(QStringLiteral("1+") + QString::fromUcs4(U"\U0010FF80", 1) +
                    QStringLiteral("2"));
  const QList<QTextLayout::FormatRange> formats = view.document()->firstBlock().layout()->formats();
  ASSERT_EQ(formats.size(), 1);
  EXPECT_EQ(formats[0].start, 2);
  const QTextCharFormat& mark = formats[0].format;
  EXPECT_GE(ContrastRatio(mark.foreground().color(), mark.background().color()), 4.5);
  // Red, so that it is told from the text around it.
  EXPECT_GT(mark.foreground().color().red(), mark.foreground().color().green());
}

INSTANTIATE_TEST_SUITE_P(Desktops, PaletteInksTest, ::testing::ValuesIn(Palettes()),
                         [](const auto& info) { return info.param.name; });

// A theme change reaches the marks already on the page.
TEST(PaletteInksChangeTest, TheByteMarkFollowsAPaletteChange) {
  PadView view;
  view.setPlainText(QString::fromUcs4(U"\U0010FF80", 1));
  const auto mark = [&] {
    return view.document()->firstBlock().layout()->formats().value(0).format;
  };
  const QColor lightBackground = mark().background().color();
  view.setPalette(Palettes()[2].palette);
  EXPECT_NE(mark().background().color(), lightBackground);
  EXPECT_GE(ContrastRatio(mark().foreground().color(), mark().background().color()), 4.5);
}

// The WCAG figures, and colours moved only as far as needed.
TEST(ContrastTest, RatiosAndLegibleColours) {
  EXPECT_DOUBLE_EQ(ContrastRatio(Qt::black, Qt::white), 21.0);
  EXPECT_DOUBLE_EQ(ContrastRatio(Qt::white, Qt::black), 21.0);
  EXPECT_DOUBLE_EQ(ContrastRatio(QColor(90, 90, 90), QColor(90, 90, 90)), 1.0);
  // #767676 on white is the classic grey that just passes 4.5:1.
  EXPECT_NEAR(ContrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);

  const struct {
    QColor wanted, background;
    double ratio;
  } cases[] = {
      {{128, 128, 128}, {239, 239, 239}, 3.0},  // passes already
      {{38, 38, 38}, {50, 50, 50}, 3.0},        // Adwaita:dark's Mid on its window
      {{240, 240, 240}, {255, 255, 220}, 4.5},  // light text on a light tooltip
      {{0, 0, 0}, {0, 0, 0}, 3.0},
      {{255, 255, 255}, {119, 119, 119}, 4.5},  // a mid grey: only black reaches 4.5
      {{192, 0, 0}, {255, 199, 199}, 4.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wanted.name().toStdString() + " on " + c.background.name().toStdString());
    const QColor legible = Legible(c.wanted, c.background, c.ratio);
    EXPECT_GE(ContrastRatio(legible, c.background), c.ratio);
    if (ContrastRatio(c.wanted, c.background) >= c.ratio) {
      EXPECT_EQ(legible, c.wanted);
    }
  }
}

}  // namespace
}  // namespace sumlet
