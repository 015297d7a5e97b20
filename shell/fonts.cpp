#include "shell/fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <cmath>

namespace sumlet {

namespace {

// Three one-pixel stems, two gaps and a pixel towards each neighbour. Japanese fonts give
// Latin letters half an em: at Qt's 9 pt (12 px) an "m" has 6 px, and its stems fall on
// fractions of pixels and blur into one grey block. No hinting mends that: FreeType's
// TrueType interpreter ignores horizontal hints under antialiasing, and IPAGothic's own
// bitmap hinting draws the 12 px "m" with two stems.
constexpr qreal kNarrowestM = 7;

}  // namespace

QFont WithRoomForStems(QFont font) {
  const qreal width = QFontMetricsF(font).horizontalAdvance(QLatin1Char('m'));
  if (width <= 0 || width >= kNarrowestM) return font;
  const qreal factor = kNarrowestM / width;
  if (font.pixelSize() > 0) {
    font.setPixelSize(static_cast<int>(std::ceil(font.pixelSize() * factor)));
  } else {
    // Points, not pixels: the size still follows the screen's resolution.
    font.setPointSizeF(font.pointSizeF() * factor);
  }
  return font;
}

QFont PadFont() {
  return WithRoomForStems(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

QFont WindowFont(const QFont& desktopFont) {
  return WithRoomForStems(desktopFont);
}

}  // namespace sumlet
