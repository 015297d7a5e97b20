#pragma once

#include <QColor>
#include <QPoint>
#include <QWidget>
#include <functional>

class QToolButton;

namespace sumlet {

// `Panel3`: the grey strip across the top of the frameless window. Dragging it with the
// left button moves the window; every step of the move goes through `place`, which may
// snap the position. It carries the close button `SpeedButton1` at its right end.
class TitleStrip : public QWidget {
  Q_OBJECT

 public:
  explicit TitleStrip(QWidget* parent = nullptr);

  void SetPlacement(std::function<QPoint(QPoint wanted)> place) { place_ = std::move(place); }
  QToolButton* closeButton() const { return closeButton_; }
  // The strip's colour: the classic mid grey on a light theme, the palette's on a dark one,
  // made to stand out from the toolbar by 3:1 so that there is something to drag.
  QColor Grey() const;

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void InkCloseButton();

  QToolButton* closeButton_ = nullptr;
  std::function<QPoint(QPoint)> place_;
  bool dragging_ = false;
  QPoint grab_;  // where the strip was grabbed, relative to the window
};

}  // namespace sumlet
