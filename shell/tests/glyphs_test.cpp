#include "shell/glyphs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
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
  EXPECT_TRUE(ToolbarGlyph(-1).isNull());
  EXPECT_TRUE(ToolbarGlyph(kToolbarGlyphCount).isNull());
}

TEST(GlyphsTest, ProgramIconAtEverySize) {
  const QIcon icon = ProgramIcon();
  ASSERT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {22, 22}, {32, 32}, {48, 48}}));
  for (int size : {16, 22, 32, 48}) {
    SCOPED_TRACE(size);
    const QImage image = Image(icon, size);
    ASSERT_EQ(image.size(), QSize(size, size));
    EXPECT_GT(OpaquePixels(image), size * size / 2);
  }
}

}  // namespace
}  // namespace sumlet
