#include "shell/glyphs.h"

#include <QColor>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <array>
#include <string_view>

#include "shell/program_icon.h"

namespace sumlet {
namespace {

constexpr int kArtSize = 16;
using Art = std::array<std::string_view, kArtSize>;

// Hand-drawn at 16 x 16, one character a pixel: '.' is transparent, the rest are the inks of
// Colour.
constexpr std::array<Art, kToolbarGlyphCount> kToolbarArt = {{
    {
        // 0 New: a blank page with a folded corner
        "................",
        "...kkkkkkk......",
        "...kwwwwwkk.....",
        "...kwwwwwklk....",
        "...kwwwwwkllk...",
        "...kwwwwwkkkkk..",
        "...kwwwwwwwwwk..",
        "...kwwwwwwwwwk..",
        "...kwwwwwwwwwk..",
        "...kwwwwwwwwwk..",
        "...kwwwwwwwwwk..",
        "...kwwwwwwwwwk..",
        "...kwwwwwwwwwk..",
        "...kwwwwwwwwwk..",
        "...kkkkkkkkkkk..",
        "................",
    },
    {
        // 1 Open: an open folder
        "................",
        "................",
        ".kkkk...........",
        "kooook..........",
        "koooookkkkkkkk..",
        "kooooooooooook..",
        "kooooooooooook..",
        "koookkkkkkkkkkkk",
        "kookyyyyyyyyyyk.",
        "kookyyyyyyyyyyk.",
        "kokyyyyyyyyyyk..",
        "kokyyyyyyyyyyk..",
        "kkyyyyyyyyyyk...",
        "kkkkkkkkkkkkk...",
        "................",
        "................",
    },
    {
        // 2 Save: a floppy disk, shutter at the top, label below
        "................",
        ".kkkkkkkkkkkkkk.",
        ".kbbllllllBlbbk.",
        ".kbbllllllBlbbk.",
        ".kbbllllllBlbbk.",
        ".kbbbbbbbbbbbbk.",
        ".kbbbbbbbbbbbbk.",
        ".kbwwwwwwwwwwbk.",
        ".kbwwwwwwwwwwbk.",
        ".kbwggggggggwbk.",
        ".kbwwwwwwwwwwbk.",
        ".kbwggggggggwbk.",
        ".kbwwwwwwwwwwbk.",
        ".kbwwwwwwwwwwbk.",
        ".kkkkkkkkkkkkkk.",
        "................",
    },
    {
        // 3 decimal output: "10"
        "................",
        "................",
        "................",
        "....bb....bbb...",
        "...bbb...bb.bb..",
        "....bb...bb.bb..",
        "....bb...bb.bb..",
        "....bb...bb.bb..",
        "....bb...bb.bb..",
        "....bb...bb.bb..",
        "....bb...bb.bb..",
        "...bbbb...bbb...",
        "................",
        "................",
        "................",
        "................",
    },
    {
        // 4 hexadecimal output: "16"
        "................",
        "................",
        "................",
        "....GG....GGG...",
        "...GGG...GG.....",
        "....GG...GG.....",
        "....GG...GGGG...",
        "....GG...GG.GG..",
        "....GG...GG.GG..",
        "....GG...GG.GG..",
        "....GG...GG.GG..",
        "...GGGG...GGG...",
        "................",
        "................",
        "................",
        "................",
    },
    {
        // 5 binary output: "2"
        "................",
        "................",
        "................",
        "......rrr.......",
        ".....rr.rr......",
        ".....rr.rr......",
        "........rr......",
        ".......rr.......",
        "......rr........",
        ".....rr.........",
        ".....rr.........",
        ".....rrrrr......",
        "................",
        "................",
        "................",
        "................",
    },
    {
        // 6 options: ticked check boxes
        "................",
        "kkkkkkk.........",
        "kwwwwGk.........",
        "kwwwGGk.gggggggg",
        "kGwGGwk.........",
        "kGGGwwk.........",
        "kwGwwwk.........",
        "kkkkkkk.........",
        "................",
        "kkkkkkk.........",
        "kwwwwGk.........",
        "kwwwGGk.gggggggg",
        "kGwGGwk.........",
        "kGGGwwk.........",
        "kwGwwwk.........",
        "kkkkkkk.........",
    },
    {
        // 7 variables: "x="
        "................",
        "................",
        "................",
        "................",
        "bb..bb..........",
        "bb..bb...kkkkkk.",
        ".bbbb....kkkkkk.",
        "..bb............",
        ".bbbb....kkkkkk.",
        "bb..bb...kkkkkk.",
        "bb..bb..........",
        "................",
        "................",
        "................",
        "................",
        "................",
    },
    {
        // 8 quick help: "?" on a blue disc
        ".....bbbbbb.....",
        "...bbbbbbbbbb...",
        "..bbbbbbbbbbbb..",
        ".bbbbbwwwwbbbbb.",
        ".bbbbwwbbwwbbbb.",
        "bbbbbwwbbwwbbbbb",
        "bbbbbbbbbwwbbbbb",
        "bbbbbbbbwwbbbbbb",
        "bbbbbbbwwbbbbbbb",
        "bbbbbbbwwbbbbbbb",
        "bbbbbbbbbbbbbbbb",
        ".bbbbbbwwbbbbbb.",
        ".bbbbbbwwbbbbbb.",
        "..bbbbbbbbbbbb..",
        "...bbbbbbbbbb...",
        ".....bbbbbb.....",
    },
    {
        // 9 calculation priority: "=" and the Enter arrow
        "................",
        "rrrrrr......kk..",
        "rrrrrr......kk..",
        "............kk..",
        "rrrrrr......kk..",
        "rrrrrr......kk..",
        "............kk..",
        "....k.......kk..",
        "...kk.......kk..",
        "..kkkkkkkkkkkk..",
        ".kkkkkkkkkkkkk..",
        "..kkkkkkkkkkkk..",
        "...kk...........",
        "....k...........",
        "................",
        "................",
    },
}};

consteval bool AllRowsFit() {
  for (const Art& art : kToolbarArt) {
    for (std::string_view row : art) {
      if (row.size() != kArtSize) return false;
    }
  }
  return true;
}
static_assert(AllRowsFit(), "every row of the toolbar art is 16 pixels wide");

QColor Mixed(const QColor& a, const QColor& b, double share_of_a) {
  const auto mix = [&](int x, int y) {
    return static_cast<int>(x * share_of_a + y * (1 - share_of_a));
  };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

// The inks come from the palette, so that the glyphs read on a dark theme as on a light one;
// the 10/16/2 buttons keep their blue, green and red in a tone for each.
QColor Colour(char key, const QPalette& palette) {
  const bool dark = IsDarkPalette(palette);
  const QColor text = palette.color(QPalette::WindowText);
  const QColor paper = palette.color(QPalette::Base);
  switch (key) {
    case 'k':  // outlines
      return text;
    case 'w':  // paper
      return paper;
    case 'g':  // lines on paper
      return dark ? Mixed(text, palette.color(QPalette::Window), 0.7) : QColor(128, 128, 128);
    case 'l':  // page fold, disk shutter
      return Mixed(text, paper, 0.25);
    case 'y':  // folder front
      return QColor(248, 208, 72);
    case 'o':  // folder back
      return QColor(200, 152, 40);
    case 'b':  // disk, decimal, variables, help
      return dark ? QColor(110, 150, 255) : QColor(32, 72, 184);
    case 'B':  // shutter slot
      return dark ? QColor(40, 60, 140) : QColor(16, 32, 96);
    case 'G':  // hexadecimal, ticks
      return dark ? QColor(90, 200, 110) : QColor(16, 128, 48);
    case 'r':  // binary, "="
      return dark ? QColor(255, 110, 110) : QColor(184, 32, 32);
    default:
      return QColor(Qt::transparent);
  }
}

// Each art pixel becomes a scale x scale block, so the larger image stays as sharp.
QPixmap Render(const Art& art, int scale, const QPalette& palette) {
  QPixmap pixmap(kArtSize * scale, kArtSize * scale);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  for (int y = 0; y < kArtSize; ++y) {
    for (int x = 0; x < kArtSize; ++x) {
      const QColor colour = Colour(art[y][x], palette);
      if (colour.alpha() != 0) painter.fillRect(x * scale, y * scale, scale, scale, colour);
    }
  }
  return pixmap;
}

}  // namespace

bool IsDarkPalette(const QPalette& palette) {
  return palette.color(QPalette::Window).lightness() < 128;
}

QIcon ToolbarGlyph(int index) {
  return ToolbarGlyph(index, QGuiApplication::palette());
}

QIcon ToolbarGlyph(int index, const QPalette& palette) {
  if (index < 0 || index >= kToolbarGlyphCount) return {};
  QIcon icon;
  for (int scale : {1, 2}) icon.addPixmap(Render(kToolbarArt[index], scale, palette));
  return icon;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 22, 32, 48}) icon.addPixmap(QPixmap::fromImage(ProgramIconImage(size)));
  return icon;
}

}  // namespace sumlet
