#include "shell/glyphs.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QRgb>
#include <algorithm>
#include <array>
#include <string_view>

#include "shell/program_icon.h"

namespace sumlet {
namespace {

constexpr int kArtSize = 16;
using Art = std::array<std::string_view, kArtSize>;

// Hand-drawn at 16 x 16, one character a pixel: '.' is transparent, the rest are kInks.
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

struct Ink {
  char key;
  QRgb rgb;
};
constexpr Ink kInks[] = {
    {'k', qRgb(32, 32, 32)},     // outlines
    {'w', qRgb(255, 255, 255)},  // paper
    {'g', qRgb(128, 128, 128)},  // lines on paper
    {'l', qRgb(200, 200, 200)},  // page fold, disk shutter
    {'y', qRgb(248, 208, 72)},   // folder front
    {'o', qRgb(200, 152, 40)},   // folder back
    {'b', qRgb(32, 72, 184)},    // disk, decimal, variables, help
    {'B', qRgb(16, 32, 96)},     // shutter slot
    {'G', qRgb(16, 128, 48)},    // hexadecimal, ticks
    {'r', qRgb(184, 32, 32)},    // binary, "="
};

QColor Colour(char key) {
  for (const Ink& ink : kInks) {
    if (ink.key == key) return QColor(ink.rgb);
  }
  return QColor(Qt::transparent);
}

// Each art pixel becomes a scale x scale block, so the larger image stays as sharp.
QPixmap Render(const Art& art, int scale) {
  QPixmap pixmap(kArtSize * scale, kArtSize * scale);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  for (int y = 0; y < kArtSize; ++y) {
    for (int x = 0; x < kArtSize; ++x) {
      const QColor colour = Colour(art[y][x]);
      if (colour.alpha() != 0) painter.fillRect(x * scale, y * scale, scale, scale, colour);
    }
  }
  return pixmap;
}

}  // namespace

QIcon ToolbarGlyph(int index) {
  if (index < 0 || index >= kToolbarGlyphCount) return {};
  QIcon icon;
  for (int scale : {1, 2}) icon.addPixmap(Render(kToolbarArt[index], scale));
  return icon;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 22, 32, 48}) icon.addPixmap(QPixmap::fromImage(ProgramIconImage(size)));
  return icon;
}

}  // namespace sumlet
