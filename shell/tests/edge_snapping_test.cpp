/*
 * Runs one table of wanted window positions through SnapToWorkArea and compares the whole point,
 * so an axis with nothing near must come back unchanged while the other snaps. The window's size
 * matters as much as its position, since its far sides snap too.
 */
#include "shell/edge_snapping.h"

#include <gtest/gtest.h>

namespace sumlet {
namespace {

TEST(EdgeSnappingTest, SnapsWithinFifteenPixels) {
  const WorkArea screen{0, 0, 1920, 1040};
  // The numbers are left, top, right and bottom, not a width and a height: the window 600 px wide
  // at 1310 ends at 1910, 10 px short of 1920, and so moves to 1320.
  const WorkArea offset{64, 30, 1920, 1080};  // a task bar at the left and at the top
  const struct {
    const char* name;
    WorkArea area;
    Point wanted;
    int width, height;
    Point expected;
  } rows[] = {
      {"15 px from the left snaps", screen, {15, 300}, 600, 400, {0, 300}},
      {"16 px from the left stays", screen, {16, 300}, 600, 400, {16, 300}},
      {"beyond the left edge snaps back", screen, {-15, 300}, 600, 400, {0, 300}},
      {"-16 stays off the screen", screen, {-16, 300}, 600, 400, {-16, 300}},
      {"top", screen, {500, 12}, 600, 400, {500, 0}},
      {"right edge, far side flush", screen, {1305, 300}, 600, 400, {1320, 300}},
      {"right edge at 16 stays", screen, {1304, 300}, 600, 400, {1304, 300}},
      {"bottom edge", screen, {500, 630}, 600, 400, {500, 640}},
      {"work area's left, not the screen's", offset, {70, 300}, 600, 400, {64, 300}},
      {"work area's top", offset, {500, 40}, 600, 400, {500, 30}},
      {"work area's far edges", offset, {1310, 670}, 600, 400, {1320, 680}},
      {"near both sides ends flush right", screen, {5, 300}, 1910, 400, {10, 300}},
      {"near top and bottom ends flush bottom", screen, {500, 3}, 600, 1030, {500, 10}},
      {"nothing near", screen, {700, 300}, 600, 400, {700, 300}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(SnapToWorkArea(row.wanted, row.width, row.height, row.area), row.expected)
        << row.name;
  }
}

}  // namespace
}  // namespace sumlet
