/*
 * Examines the toolbar glyphs and the program icon pixel by pixel, after conversion to one pixel
 * format. The toolbar tests go through every index below kToolbarGlyphCount and check the sizes on
 * offer, that no two pictures are alike, the contrast of the outlines under five palettes, and the
 * colours at several device pixel ratios. Pictures and inks are compared by exact value, so even a
 * slight blend fails.
 */
#include "shell/glyphs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sumlet {
namespace {

int OpaquePixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) == 255;
  }
  return count;
}

// Two pictures can be compared reliably only in the same format, and ARGB32 keeps the alpha that
// the counts and outlines rely on.
QImage Image(const QIcon& icon, int size) {
  return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(GlyphsTest, TenDistinctPixelExactToolbarGlyphs) {
  std::vector<QImage> seen;
  for (int index = 0; index < kToolbarGlyphCount; ++index) {
    SCOPED_TRACE(index);
    const QIcon icon = ToolbarGlyph(index);
    ASSERT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}}));
    const QImage small = Image(icon, 16);
    ASSERT_EQ(small.size(), QSize(16, 16));
    EXPECT_GT(OpaquePixels(small), 10);
    // The large image is the small one with every pixel doubled, not a blurred scaling.
    EXPECT_EQ(Image(icon, 32), small.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    for (std::size_t other = 0; other < seen.size(); ++other) {
      EXPECT_NE(small, seen[other]) << "same picture as glyph " << other;
    }
    seen.push_back(small);
  }
  // One step beyond either end gives a null icon, not another glyph.
  EXPECT_TRUE(ToolbarGlyph(-1).isNull());
  EXPECT_TRUE(ToolbarGlyph(kToolbarGlyphCount).isNull());
}

// The relative luminance of WCAG, from 0 for black to 1 for white: each channel is made linear
// first and then weighted, green the most. Grey 150 comes to about 0.305.
double WcagLuminance(QColor colour) {
  const auto channel = [](double value) {
    value /= 255.0;
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) +
         0.0722 * channel(colour.blue());
}

double WcagContrast(QColor a, QColor b) {
  const double la = WcagLuminance(a), lb = WcagLuminance(b);
  // The lighter colour goes on top, so the order of a and b does not matter. Black on white gives
  // 1.05 / 0.05 = 21, and white on grey 150 about 1.05 / 0.355 = 2.96, just short of the 3 asked
  // for below.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette DarkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(53, 53, 53));
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  dark.setColor(QPalette::Base, QColor(35, 35, 35));
  dark.setColor(QPalette::Text, QColor(230, 230, 230));
  dark.setColor(QPalette::Button, QColor(53, 53, 53));
  dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
  return dark;
}

// A glyph is seen by its outline: every opaque pixel next to a transparent one (or at the
// edge of the image) must stand out from the toolbar's background by at least 3:1.
TEST(GlyphsTest, OutlinesStandOutOnLightAndDarkToolbars) {
  QPalette light;
  light.setColor(QPalette::Window, QColor(239, 239, 239));
  light.setColor(QPalette::WindowText, Qt::black);
  light.setColor(QPalette::Base, Qt::white);
  QPalette highContrast;
  highContrast.setColor(QPalette::Window, Qt::black);
  highContrast.setColor(QPalette::WindowText, Qt::white);
  highContrast.setColor(QPalette::Base, Qt::black);
  QPalette highContrastLight;
  highContrastLight.setColor(QPalette::Window, Qt::white);
  highContrastLight.setColor(QPalette::WindowText, Qt::black);
  highContrastLight.setColor(QPalette::Base, Qt::white);
  // A grey window that Qt counts as light, where the classic grey lines would vanish.
  QPalette grey;
  grey.setColor(QPalette::Window, QColor(150, 150, 150));
  grey.setColor(QPalette::WindowText, Qt::black);
  grey.setColor(QPalette::Base, Qt::white);
  for (const auto& [name, palette] :
       {std::pair{"light", light}, std::pair{"dark", DarkPalette()},
        std::pair{"high contrast", highContrast},
        std::pair{"high contrast light", highContrastLight}, std::pair{"grey", grey}}) {
    const QColor background = palette.color(QPalette::Window);
    for (int index = 0; index < kToolbarGlyphCount; ++index) {
      const QImage image = Image(ToolbarGlyph(index, palette), 16);
      const auto transparent = [&](int x, int y) {
        // The range is tested before pixel() is called, which needs coordinates inside the image;
        // outside counts as transparent, so pixels at the border belong to the outline.
        return x < 0 || y < 0 || x >= 16 || y >= 16 || qAlpha(image.pixel(x, y)) == 0;
      };
      // 21 is the largest ratio there is, so an outline pixel can only lower it.
      double worst = 21;
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
          if (transparent(x, y)) continue;
          // Four neighbours count, diagonals do not: a pixel enclosed on its four sides is inner
          // shading and may be of any colour.
          if (transparent(x - 1, y) || transparent(x + 1, y) || transparent(x, y - 1) ||
              transparent(x, y + 1)) {
            worst = std::min(worst, WcagContrast(QColor(image.pixel(x, y)), background));
          }
        }
      }
      EXPECT_GE(worst, 3.0) << name << " palette, glyph " << index;
    }
  }
  EXPECT_TRUE(IsDarkPalette(DarkPalette()));
  EXPECT_FALSE(IsDarkPalette(light));
}

std::set<QRgb> Colours(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
  }
  return colours;
}

// The art must come at its full 16 pixels for each device pixel ratio, in the inks of the
// plain image and no blend of them; also where a toolbar button leaves a 16 x 15 slot at 1x
// (Fusion's own margins on the 25 pixel toolbar).
TEST(GlyphsTest, DrawnForTheDevicePixelRatioWithoutResampling) {
  // The device size is 16 times the ratio, as in 16 x 1.5 = 24, whatever the slot's height: 15
  // rows must not shrink the picture to 15.
  const struct {
    QSize slot;
    double ratio;
    int device;
  } cases[] = {{{16, 15}, 1.0, 16}, {{16, 16}, 1.0, 16}, {{16, 16}, 1.5, 24}, {{16, 16}, 2.0, 32}};
  for (int index = 0; index < kToolbarGlyphCount; ++index) {
    const QIcon icon = ToolbarGlyph(index);
    // At 24 pixels an art pixel covers one and a half device pixels, where smoothing would bring
    // in colours that the plain image lacks.
    const std::set<QRgb> inks = Colours(Image(icon, 16));
    for (const auto& c : cases) {
      SCOPED_TRACE("glyph " + std::to_string(index) + " at " + std::to_string(c.ratio) + " in " +
                   std::to_string(c.slot.height()));
      const QPixmap pixmap = icon.pixmap(c.slot, c.ratio);
      EXPECT_EQ(pixmap.size(), QSize(c.device, c.device));
      EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), c.ratio);
      const std::set<QRgb> colours =
          Colours(pixmap.toImage().convertToFormat(QImage::Format_ARGB32));
      for (QRgb colour : colours) {
        EXPECT_TRUE(inks.contains(colour)) << "blended colour " << std::hex << colour;
      }
    }
  }
}

TEST(GlyphsTest, ProgramIconAtEverySize) {
  const QIcon icon = ProgramIcon();
  ASSERT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {22, 22}, {32, 32}, {48, 48}}));
  for (int size : {16, 22, 32, 48}) {
    SCOPED_TRACE(size);
    const QImage image = Image(icon, size);
    ASSERT_EQ(image.size(), QSize(size, size));
    // More than half must be opaque, for instance over 128 of the 256 pixels at 16, so a blank or
    // nearly empty drawing fails.
    EXPECT_GT(OpaquePixels(image), size * size / 2);
  }
}

}  // namespace
}  // namespace sumlet
