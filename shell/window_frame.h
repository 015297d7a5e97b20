#pragma once

// The frameless window's own frame: sizing from its border, snapping to the work area's
// edges, and bounds that stay within the screen.

#include <QPoint>
#include <QRect>
#include <functional>

class QMouseEvent;
class QWidget;

namespace sumlet {

class WindowFrame {
 public:
  static constexpr int kBorder = 3;  // the sizing border

  // `snaps` tells whether the window snaps to the edges now ("画面端に吸着する").
  WindowFrame(QWidget& window, std::function<bool()> snaps)
      : window_(window), snaps_(std::move(snaps)) {}

  // Where a window moved to `wanted` goes: flush with an edge it came near.
  QPoint Snapped(QPoint wanted) const;
  // The window moved (the window manager, a resize from the left or top): it snaps now.
  void Moved();
  // A press on the border starts a resize; over the border the cursor shows which.
  void MousePressed(const QMouseEvent& event);
  void MouseMoved(const QMouseEvent& event);

  // Restored bounds within the work area: bounds saved on a larger screen, or at a smaller
  // scale factor, would reach past its edges.
  static QRect InsideWorkArea(QRect bounds, const QRect& area);
  // The bounds to keep: the size comes back at the next start, perhaps at another scale, so it
  // is never past the screen's.
  QRect BoundsToSave() const;

 private:
  Qt::Edges EdgesAt(QPoint at) const;

  QWidget& window_;
  std::function<bool()> snaps_;
  bool snapping_ = false;
};

}  // namespace sumlet
