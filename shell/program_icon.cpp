/*
 * Computes the icon as a list of coloured rectangles and renders that list as a raster image or as
 * SVG text. Both outputs walk it in order, so a geometry change reaches both. Later rectangles
 * cover earlier ones, so the outline is a full square whose edge stays visible.
 */
#include "shell/program_icon.h"

#include <QColor>
#include <QPainter>
#include <algorithm>
#include <cstdio>

namespace sumlet {

std::vector<IconRect> ProgramIconDrawing(int size) {
  // Whole pixels throughout: the outline, the strip and the bars all land on the grid.
  const int border = size >= 32 ? std::max(2, size / 24) : 1;
  const int inset = size / 16;
  const int strip = std::max(3, size * 3 / 16);
  const int bar = std::max(2, size / 8);
  const int outer = size - 2 * inset;
  const int paperX = inset + border;
  const int paperY = inset + border + strip;
  const int paperWidth = outer - 2 * border;
  const int paperHeight = outer - 2 * border - strip;

  const int width = paperWidth * 5 / 8;
  const int gap = std::max(1, bar * 3 / 4);
  const int left = paperX + (paperWidth - width) / 2;
  // At size 16 the paper starts at y 5 and is 9 high; bars and gap take 5, so the bars start at 7
  // and 10.
  const int top = paperY + (paperHeight - 2 * bar - gap) / 2;
  return {
      {inset, inset, outer, outer, 0x303030},
      {inset + border, inset + border, outer - 2 * border, strip, 0x808080},
      {paperX, paperY, paperWidth, paperHeight, 0xFFFFFF},
      {left, top, width, bar, 0x2048B8},
      {left, top + bar + gap, width, bar, 0x2048B8},
  };
}

QImage ProgramIconImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has uninitialised pixels, and from size 16 up the rectangles leave a margin
  // unpainted.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  for (const IconRect& r : ProgramIconDrawing(size)) {
    painter.fillRect(r.x, r.y, r.width, r.height, QColor::fromRgb(r.rgb));
  }
  return image;
}

std::string ProgramIconSvg() {
  // Must match the 256 written into the SVG header below.
  constexpr int kSize = 256;
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
      "viewBox=\"0 0 256 256\">\n";
  char line[160];
  for (const IconRect& r : ProgramIconDrawing(kSize)) {
    std::snprintf(line, sizeof line,
                  "  <rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#%06X\"/>\n", r.x,
                  r.y, r.width, r.height, r.rgb);
    svg += line;
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace sumlet
