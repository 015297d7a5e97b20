#pragma once

namespace sumlet {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct WorkArea {
  int left = 0;
  int top = 0;
  int right = 0;   // one past the last column
  int bottom = 0;  // one past the last row
};

// Where a window of size width x height that is being placed at `position` ends up when it
// snaps to the work area's edges: within 15 pixels of an edge it is pulled flush; the far
// edges are tested after the near ones, so a window close to both ends flush with the far
// one.
Point SnapToWorkArea(Point position, int width, int height, const WorkArea& area);

}  // namespace sumlet
