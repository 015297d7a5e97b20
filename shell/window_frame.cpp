/*
 * Snaps, resizes and bounds a window that has no frame from the desktop. Snapped works out a
 * position and Moved applies it after a move; the two mouse handlers share EdgesAt, so the cursor
 * and the resize go by the same border.
 */
#include "shell/window_frame.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "shell/edge_snapping.h"

namespace sumlet {

QPoint WindowFrame::Snapped(QPoint wanted) const {
  if (!snaps_()) return wanted;
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // QRect's right() and bottom() are the last pixels inside, so + 1 gives the outer edges: an area
  // from 0 with width 1920 has right() 1919 and passes 1920.
  const Point snapped =
      SnapToWorkArea({wanted.x(), wanted.y()}, window_.width(), window_.height(),
                     {area.left(), area.top(), area.right() + 1, area.bottom() + 1});
  return {snapped.x, snapped.y};
}

void WindowFrame::Moved() {
  // Moves that did not come through the title strip snap afterwards.
  if (snapping_) return;
  const QPoint snapped = Snapped(window_.pos());
  if (snapped != window_.pos()) {
    // move() can bring Moved back in before it returns; the flag stops that inner call.
    snapping_ = true;
    window_.move(snapped);
    snapping_ = false;
  }
}

Qt::Edges WindowFrame::EdgesAt(QPoint at) const {
  Qt::Edges edges;
  if (at.x() < kBorder) edges |= Qt::LeftEdge;
  if (at.x() >= window_.width() - kBorder) edges |= Qt::RightEdge;
  if (at.y() < kBorder) edges |= Qt::TopEdge;
  if (at.y() >= window_.height() - kBorder) edges |= Qt::BottomEdge;
  return edges;
}

void WindowFrame::MousePressed(const QMouseEvent& event) {
  const Qt::Edges edges = EdgesAt(event.position().toPoint());
  // windowHandle() is null until the native window exists.
  if (event.button() == Qt::LeftButton && edges && window_.windowHandle()) {
    window_.windowHandle()->startSystemResize(edges);
  }
}

void WindowFrame::MouseMoved(const QMouseEvent& event) {
  const Qt::Edges edges = EdgesAt(event.position().toPoint());
  if ((edges & (Qt::LeftEdge | Qt::RightEdge)) && (edges & (Qt::TopEdge | Qt::BottomEdge))) {
    // Top left and bottom right share the falling diagonal; the other two corners take the rising
    // one.
    const bool falling =
        edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
    window_.setCursor(falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
  } else if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
    window_.setCursor(Qt::SizeHorCursor);
  } else if (edges) {
    window_.setCursor(Qt::SizeVerCursor);
  } else {
    window_.unsetCursor();
  }
}

QRect WindowFrame::InsideWorkArea(QRect bounds, const QRect& area) {
  bounds.setSize(bounds.size().boundedTo(area.size()));
  // The size is bounded first because std::clamp needs its lower limit not above the upper. In an
  // area 0 to 1919, a width of 500 keeps left within 0 to 1420.
  bounds.moveLeft(std::clamp(bounds.left(), area.left(), area.right() + 1 - bounds.width()));
  bounds.moveTop(std::clamp(bounds.top(), area.top(), area.bottom() + 1 - bounds.height()));
  return bounds;
}

QRect WindowFrame::BoundsToSave() const {
  QRect bounds = window_.geometry();
  // Only the size is limited; the position is kept as it is.
  bounds.setSize(bounds.size().boundedTo(QGuiApplication::primaryScreen()->geometry().size()));
  return bounds;
}

}  // namespace sumlet
