/*
 * Pulls a window position flush with work area edges that are less than kThreshold pixels away.
 */
#include "shell/edge_snapping.h"

#include <cstdlib>

namespace sumlet {

namespace {
constexpr int kThreshold = 16;  // a distance of exactly 16 does not snap
}

Point SnapToWorkArea(Point position, int width, int height, const WorkArea& area) {
  if (std::abs(position.x - area.left) < kThreshold) position.x = area.left;
  if (std::abs(position.y - area.top) < kThreshold) position.y = area.top;
  // With right 1920 and width 800, x 1110 ends at 1910, 10 short, and becomes 1120.
  if (std::abs(position.x + width - area.right) < kThreshold) position.x = area.right - width;
  if (std::abs(position.y + height - area.bottom) < kThreshold) position.y = area.bottom - height;
  return position;
}

}  // namespace sumlet
