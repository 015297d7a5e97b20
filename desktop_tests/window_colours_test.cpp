// How the window looks on real desktops: the program is started under a light, a GTK dark,
// a KDE dark and a high-contrast palette in a private X session, its window is grabbed, and
// the colours and the toolbar art are measured on the grab.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "desktop_tests/child_process.h"
#include "desktop_tests/desktop_test.h"
#include "desktop_tests/x_client.h"

namespace sumlet::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Rgb {
  int r = 0, g = 0, b = 0;
  auto operator<=>(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

// WCAG relative luminance and contrast ratio.
double Luminance(const Rgb& c) {
  const auto channel = [](int value) {
    const double v = value / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

double ContrastRatio(const Rgb& a, const Rgb& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Box {
  int left, top, width, height;
};

// Pixels of the screen as the X server holds them (Xvfb: 24 bit colour in 32 bit words).
class Grab {
 public:
  Grab() = default;
  Grab(int width, int height, std::vector<std::uint32_t> pixels)
      : width_(width), height_(height), pixels_(std::move(pixels)) {}

  bool Empty() const { return pixels_.empty(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  Rgb At(int x, int y) const {
    const std::uint32_t p = pixels_[static_cast<std::size_t>(y) * width_ + x];
    return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
            static_cast<int>(p & 0xff)};
  }
  bool operator==(const Grab&) const = default;

  // The colour most pixels of `box` have: the background of what is drawn there.
  Rgb Dominant(const Box& box) const {
    std::map<Rgb, int> counts;
    for (int y = box.top; y < box.top + box.height; ++y) {
      for (int x = box.left; x < box.left + box.width; ++x) ++counts[At(x, y)];
    }
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
  }

  // The pixel of `box` that stands out most from its dominant colour: the ink of a mark
  // drawn on it, such as a "×".
  Rgb Ink(const Box& box) const {
    const Rgb background = Dominant(box);
    Rgb ink = background;
    for (int y = box.top; y < box.top + box.height; ++y) {
      for (int x = box.left; x < box.left + box.width; ++x) {
        if (ContrastRatio(At(x, y), background) > ContrastRatio(ink, background)) ink = At(x, y);
      }
    }
    return ink;
  }

 private:
  int width_ = 0, height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

class ScreenReader : public XClient {
 public:
  // The part of `window` from its top left corner that is on the screen, at most
  // `width` x `height` device pixels.
  Grab Read(xcb_window_t window, int width, int height) {
    auto* geometry =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    if (!geometry) return {};
    auto* translated = xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
    auto* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    if (translated) {
      width = std::min(
          {width, static_cast<int>(geometry->width), screen->width_in_pixels - translated->dst_x});
      height = std::min({height, static_cast<int>(geometry->height),
                         screen->height_in_pixels - translated->dst_y});
    }
    std::free(translated);
    std::free(geometry);
    auto* image = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u),
        nullptr);
    if (!image) return {};
    const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image));
    const int length = xcb_get_image_data_length(image) / 4;
    Grab grab;
    if (length == width * height) grab = Grab(width, height, {data, data + length});
    std::free(image);
    return grab;
  }
};

// The colours the desktop gives the program.
struct Look {
  const char* name;
  std::vector<std::string> env;  // added to the session's
  const char* kdeglobals;        // a KDE colour scheme in $XDG_CONFIG_HOME, or nothing
  bool dark;                     // so that a theme that did not load is not taken for one
};

void PrintTo(const Look& look, std::ostream* out) {
  *out << look.name;
}

// Breeze Dark's colour scheme as Plasma writes it into kdeglobals.
constexpr char kBreezeDark[] = R"([Colors:Button]
BackgroundAlternate=30,87,116
BackgroundNormal=41,44,48
ForegroundActive=61,174,233
ForegroundInactive=161,169,177
ForegroundNormal=252,252,252

[Colors:Selection]
BackgroundAlternate=30,87,116
BackgroundNormal=61,174,233
ForegroundNormal=252,252,252

[Colors:Tooltip]
BackgroundAlternate=32,35,38
BackgroundNormal=41,44,48
ForegroundNormal=252,252,252

[Colors:View]
BackgroundAlternate=29,31,34
BackgroundNormal=20,22,24
ForegroundNormal=252,252,252

[Colors:Window]
BackgroundAlternate=41,44,48
BackgroundNormal=32,35,38
ForegroundNormal=252,252,252

[General]
ColorScheme=BreezeDark
)";

// White and yellow on black, as high-contrast schemes are.
constexpr char kHighContrast[] = R"([Colors:Button]
BackgroundNormal=0,0,0
ForegroundNormal=255,255,0

[Colors:Selection]
BackgroundNormal=255,255,0
ForegroundNormal=0,0,0

[Colors:Tooltip]
BackgroundNormal=0,0,0
ForegroundNormal=255,255,255

[Colors:View]
BackgroundNormal=0,0,0
ForegroundNormal=255,255,255

[Colors:Window]
BackgroundNormal=0,0,0
ForegroundNormal=255,255,255

[General]
ColorScheme=HighContrast
)";

// Qt's own KDE theme reads the scheme from kdeglobals; no KDE package is needed for it.
const std::vector<std::string> kKdeTheme{"QT_QPA_PLATFORMTHEME=kde", "KDE_SESSION_VERSION=5"};

const Look kLooks[] = {
    {"Light", {}, nullptr, false},
    // Debian's qt6-gtk-platformtheme.
    {"AdwaitaDark", {"QT_QPA_PLATFORMTHEME=gtk3", "GTK_THEME=Adwaita:dark"}, nullptr, true},
    {"BreezeDark", kKdeTheme, kBreezeDark, true},
    {"HighContrast", kKdeTheme, kHighContrast, true},
};

// The window's parts in logical pixels, as the program lays them out: a 3 pixel sizing border,
// the 12 pixel title strip with its 16 pixel close button at the right, the 25 pixel toolbar,
// then the notice bar.
constexpr int kFrame = 3;
constexpr int kStripHeight = 12;
constexpr int kToolBarTop = kFrame + kStripHeight;
constexpr int kToolBarHeight = 25;
constexpr int kNoticeTop = kToolBarTop + kToolBarHeight;

class WindowColoursTest : public DesktopTest {
 protected:
  void SetUp() override { StartSession({"Xvfb", "openbox"}, "xvfb, openbox"); }

  void TearDown() override {
    sumlet_.Kill();
    EndSession({"sumlet.log", "openbox.log", "xvfb.log"});
  }

  // Starts the program with `look` and gives its window once two grabs in a row agree, so
  // that the first painting is over.
  Grab StartAndGrab(const Look& look, const std::vector<std::string>& more = {}, int width = 2000,
                    int height = 2000) {
    std::vector<std::string> env = session_->Env();
    env.insert(env.end(), look.env.begin(), look.env.end());
    env.insert(env.end(), more.begin(), more.end());
    if (look.kdeglobals) {
      std::ofstream(root_ / "home" / ".config" / "kdeglobals") << look.kdeglobals;
    }
    sumlet_ = ChildProcess({(App() / "sumlet").string()}, env, root_ / "sumlet.log");
    const xcb_window_t window = WaitForWindow();
    if (window == 0) {
      ADD_FAILURE() << "no window named SUMLET appeared";
      return {};
    }
    EXPECT_TRUE(session_->Sync(window));
    EXPECT_TRUE(reader_.Connect(session_->Display().c_str()));
    Grab last, grab;
    WaitUntil([&] {
      std::this_thread::sleep_for(100ms);
      last = grab;
      grab = reader_.Read(window, width, height);
      return !grab.Empty() && grab == last;
    });
    return grab;
  }

  ScreenReader reader_;
  ChildProcess sumlet_;
};

class WindowColoursByLookTest : public WindowColoursTest,
                                public ::testing::WithParamInterface<Look> {};

// The title strip is what the window is dragged by, so it must be seen on the toolbar; each
// "×" must be seen on what it sits on. A settings file that cannot be read brings up the
// notice bar.
TEST_P(WindowColoursByLookTest, TheTitleStripAndBothCloseButtonsStandOut) {
  fs::create_directory(Files() / "sumlet.ini");
  const Grab grab = StartAndGrab(GetParam());
  ASSERT_FALSE(grab.Empty());
  const int width = grab.Width();
  ASSERT_GT(width, 500);

  const Box strip{kFrame, kFrame, width - 2 * kFrame - 16, kStripHeight};
  const Box stripClose{width - kFrame - 16, kFrame, 16, kStripHeight};
  // The toolbar's buttons end well before 450 pixels.
  const Box toolBar{450, kToolBarTop, width - kFrame - 450, kToolBarHeight};
  // The notice bar's "×" is at its right end, at the top; its frame is left out.
  const Box noticeClose{width - kFrame - 26, kNoticeTop + 2, 23, 18};

  const Rgb stripColour = grab.Dominant(strip);
  const Rgb toolBarColour = grab.Dominant(toolBar);
  const Rgb stripCloseBackground = grab.Dominant(stripClose);
  const Rgb noticeBackground = grab.Dominant(noticeClose);
  const double stripContrast = ContrastRatio(stripColour, toolBarColour);
  const double stripCloseContrast = ContrastRatio(grab.Ink(stripClose), stripCloseBackground);
  const double noticeCloseContrast = ContrastRatio(grab.Ink(noticeClose), noticeBackground);
  std::cout << GetParam().name << ": strip " << stripColour << " on toolbar " << toolBarColour
            << " " << stripContrast << ":1; strip × " << grab.Ink(stripClose) << " on "
            << stripCloseBackground << " " << stripCloseContrast << ":1; notice × "
            << grab.Ink(noticeClose) << " on " << noticeBackground << " " << noticeCloseContrast
            << ":1\n";
  ASSERT_EQ(Luminance(toolBarColour) < 0.1, GetParam().dark) << "the theme was not applied";
  EXPECT_GE(stripContrast, 3.0);
  EXPECT_GE(stripCloseContrast, 4.5);
  EXPECT_GE(noticeCloseContrast, 4.5);
}

INSTANTIATE_TEST_SUITE_P(Palettes, WindowColoursByLookTest, ::testing::ValuesIn(kLooks),
                         [](const auto& info) { return std::string(info.param.name); });

// The toolbar art at a scale: the box its drawing covers and how its outline came out.
struct Glyph {
  Box box;
  Rgb background;
  int outlineWidth;     // along the middle row, from the left edge of the drawing
  double edgeContrast;  // the faintest pixel on the drawing's edge against the toolbar
  std::size_t colours;  // distinct colours inside the box
};

// The n-th drawing on the toolbar from the left: drawings are separated by columns of plain
// toolbar background.
Glyph NthToolbarGlyph(const Grab& grab, double scale, int n) {
  const int top = static_cast<int>(std::lround(kToolBarTop * scale));
  const int bottom = static_cast<int>(std::lround((kToolBarTop + kToolBarHeight) * scale));
  const Box toolBar{0, top, std::min(grab.Width(), static_cast<int>(200 * scale)), bottom - top};
  Glyph glyph{};
  glyph.background = grab.Dominant(toolBar);
  const auto inked = [&](int x, int y) { return grab.At(x, y) != glyph.background; };
  const auto inkedColumn = [&](int x) {
    for (int y = toolBar.top; y < bottom; ++y) {
      if (inked(x, y)) return true;
    }
    return false;
  };
  int left = static_cast<int>(std::lround(kFrame * scale)) + 1, found = -1;
  while (left < toolBar.width && found < n) {
    while (left < toolBar.width && !inkedColumn(left)) ++left;
    int right = left;
    while (right < toolBar.width && inkedColumn(right)) ++right;
    if (++found == n) {
      glyph.box.left = left;
      glyph.box.width = right - left;
    }
    left = right;
  }
  if (found < n) return glyph;
  int first = bottom, last = top - 1;
  for (int y = top; y < bottom; ++y) {
    for (int x = glyph.box.left; x < glyph.box.left + glyph.box.width; ++x) {
      if (inked(x, y)) first = std::min(first, y), last = std::max(last, y);
    }
  }
  glyph.box.top = first;
  glyph.box.height = last - first + 1;
  const Box& box = glyph.box;
  std::set<Rgb> colours;
  glyph.edgeContrast = 21;
  for (int y = box.top; y < box.top + box.height; ++y) {
    for (int x = box.left; x < box.left + box.width; ++x) {
      colours.insert(grab.At(x, y));
      const bool edge = inked(x, y) && (!inked(x - 1, y) || !inked(x + 1, y) || !inked(x, y - 1) ||
                                        !inked(x, y + 1));
      if (edge) {
        glyph.edgeContrast =
            std::min(glyph.edgeContrast, ContrastRatio(grab.At(x, y), glyph.background));
      }
    }
  }
  glyph.colours = colours.size();
  const int middle = box.top + box.height / 2;
  const Rgb outline = grab.At(box.left, middle);
  while (glyph.outlineWidth < box.width &&
         grab.At(box.left + glyph.outlineWidth, middle) == outline) {
    ++glyph.outlineWidth;
  }
  return glyph;
}

// The "Save" art is a 14 x 14 drawing with a one pixel outline. On the 25 pixel toolbar it
// must show at its size, each art pixel a whole number of device pixels (at 1.5 some are
// one, some two), with no blended pixels around or inside: a handful of inks, no more.
TEST_F(WindowColoursTest, ToolbarArtIsDrawnPixelExactAtEachScale) {
  const struct {
    const char* factor;
    double scale;
    int size;
    int outline;  // 0: not one width
  } cases[] = {{"1", 1, 14, 1}, {"1.5", 1.5, 21, 0}, {"2", 2, 28, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("QT_SCALE_FACTOR=") + c.factor);
    const Grab grab =
        StartAndGrab(kLooks[0], {std::string("QT_SCALE_FACTOR=") + c.factor}, 400, 200);
    ASSERT_FALSE(grab.Empty());
    const Glyph save = NthToolbarGlyph(grab, c.scale, 2);
    std::cout << "scale " << c.factor << ": Save glyph " << save.box.width << "x" << save.box.height
              << ", outline " << save.outlineWidth << " px, faintest edge " << save.edgeContrast
              << ":1, " << save.colours << " colours\n";
    EXPECT_EQ(save.box.width, c.size);
    EXPECT_EQ(save.box.height, c.size);
    if (c.outline) {
      EXPECT_EQ(save.outlineWidth, c.outline);
    }
    EXPECT_GE(save.edgeContrast, 3.0);
    EXPECT_LE(save.colours, 6u);
    sumlet_.End();
  }
}

}  // namespace
}  // namespace sumlet::testing
