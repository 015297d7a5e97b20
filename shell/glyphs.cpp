#include "shell/glyphs.h"

#include <QApplication>
#include <QColor>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOption>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <cmath>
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

double Luminance(const QColor& colour) {
  const auto channel = [](int value) {
    const double v = value / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) +
         0.0722 * channel(colour.blue());
}

// The inks come from the palette, so that the glyphs read on a dark theme as on a light one;
// the 10/16/2 buttons keep their blue, green and red in a tone for each.
QColor Ink(char key, const QPalette& palette) {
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

// The inks that draw a glyph's edge on the toolbar must show on it whatever the palette (a
// high-contrast one has a black or a white toolbar).
QColor Colour(char key, const QPalette& palette) {
  const QColor ink = Ink(key, palette);
  switch (key) {
    case 'k':
    case 'g':
    case 'b':
    case 'G':
    case 'r':
      return Legible(ink, palette.color(QPalette::Window), 3.0);
    default:
      return ink;
  }
}

// The art at `size` x `size` device pixels: art pixel x covers the device pixels from
// x * size / 16 up to (x + 1) * size / 16, so that every pixel keeps a hard edge at any scale.
QImage Render(const Art& art, int size, const QPalette& palette) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  const auto at = [size](int i) { return i * size / kArtSize; };
  for (int y = 0; y < kArtSize; ++y) {
    for (int x = 0; x < kArtSize; ++x) {
      const QColor colour = Colour(art[y][x], palette);
      if (colour.alpha() == 0) continue;
      painter.fillRect(at(x), at(y), at(x + 1) - at(x), at(y + 1) - at(y), colour);
    }
  }
  return image;
}

// Smaller than this, a slot cannot show the art at its size, and it is shrunk as a whole.
constexpr int kSmallestExact = 14;

// Draws the art for each request instead of scaling stored images: QIcon would shrink a 16
// pixel image into a 15 pixel slot and blur it, and at a fractional device pixel ratio it has
// no image of the right size at all.
class ArtEngine : public QIconEngine {
 public:
  ArtEngine(const Art& art, const QPalette& palette) : art_(art), palette_(palette) {}

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }

  // `size` is in device pixels. A slot up to two pixels short of a multiple of 16 gets the
  // whole multiple: the art's outermost pixels are mostly transparent.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
    const int room = static_cast<int>(std::min(size.width(), size.height()) / scale);
    QPixmap pixmap;
    if (room < kSmallestExact) {
      const int device = std::max(1, std::min(size.width(), size.height()));
      pixmap = QPixmap::fromImage(
          Render(art_, kArtSize, palette_)
              .scaled(device, device, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
      const int multiple = std::max(1, (room + kArtSize - kSmallestExact) / kArtSize);
      const int device = static_cast<int>(std::lround(kArtSize * multiple * scale));
      pixmap = QPixmap::fromImage(Render(art_, device, palette_));
    }
    pixmap.setDevicePixelRatio(scale);
    if (mode == QIcon::Disabled) {
      QStyleOption option;
      option.palette = palette_;
      pixmap = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
    }
    return pixmap;
  }

  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0).size();
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap image = scaledPixmap(rect.size() * scale, mode, state, scale);
    const QSizeF logical = QSizeF(image.size()) / scale;
    painter->drawPixmap(QPointF(rect.x() + (rect.width() - logical.width()) / 2,
                                rect.y() + (rect.height() - logical.height()) / 2),
                        image);
  }

  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    return {QSize(kArtSize, kArtSize), QSize(2 * kArtSize, 2 * kArtSize)};
  }

  QString key() const override { return QStringLiteral("sumlet-toolbar-art"); }
  QIconEngine* clone() const override { return new ArtEngine(*this); }

 private:
  const Art& art_;
  QPalette palette_;
};

// Fusion keeps 4 pixels around a toolbar's buttons; on the 25 pixel toolbar that leaves a 15
// pixel slot for the 16 pixel art. And a painter at a device pixel ratio above 1 smooths
// every pixmap it draws, which blurs art drawn at that very ratio.
class SharpGlyphStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    const int value = QProxyStyle::pixelMetric(metric, option, widget);
    return metric == PM_ToolBarItemMargin ? std::min(value, 1) : value;
  }

  void drawItemPixmap(QPainter* painter, const QRect& rect, int alignment,
                      const QPixmap& pixmap) const override {
    const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    QProxyStyle::drawItemPixmap(painter, rect, alignment, pixmap);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  }
};

}  // namespace

bool IsDarkPalette(const QPalette& palette) {
  return palette.color(QPalette::Window).lightness() < 128;
}

QIcon ToolbarGlyph(int index) {
  return ToolbarGlyph(index, QGuiApplication::palette());
}

QIcon ToolbarGlyph(int index, const QPalette& palette) {
  if (index < 0 || index >= kToolbarGlyphCount) return {};
  return QIcon(new ArtEngine(kToolbarArt[index], palette));
}

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Legible(const QColor& wanted, const QColor& background, double ratio) {
  if (ContrastRatio(wanted, background) >= ratio) return wanted;
  // One of black and white stands out from any colour by more than 4.5:1.
  const QColor far = ContrastRatio(Qt::black, background) > ContrastRatio(Qt::white, background)
                         ? QColor(Qt::black)
                         : QColor(Qt::white);
  constexpr int kSteps = 64;
  for (int step = 1; step < kSteps; ++step) {
    const QColor mixed = Mixed(far, wanted, static_cast<double>(step) / kSteps);
    if (ContrastRatio(mixed, background) >= ratio) return mixed;
  }
  return far;
}

void KeepGlyphsSharp(QToolBar* toolBar) {
  auto* style = new SharpGlyphStyle(QApplication::style()->name());
  style->setParent(toolBar);
  toolBar->setStyle(style);
  for (QToolButton* button : toolBar->findChildren<QToolButton*>()) button->setStyle(style);
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 22, 32, 48}) icon.addPixmap(QPixmap::fromImage(ProgramIconImage(size)));
  return icon;
}

}  // namespace sumlet
