#pragma once

#include <QImage>
#include <string>
#include <vector>

namespace sumlet {

// The program's icon is one drawing: a memo pad with the grey title strip and "=" on it,
// made of whole-pixel rectangles for each size. The window, the notification area and the
// installed icon files (PNG and SVG) are all made from it, so they never differ.
struct IconRect {
  int x;
  int y;
  int width;
  int height;
  unsigned rgb;  // 0xRRGGBB
};

std::vector<IconRect> ProgramIconDrawing(int size);

// The drawing at `size` pixels on a transparent background.
QImage ProgramIconImage(int size);

// The drawing at 256 pixels as a scalable SVG document.
std::string ProgramIconSvg();

}  // namespace sumlet
