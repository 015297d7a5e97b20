#include "shell/title_strip.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include "shell/glyphs.h"

namespace sumlet {

TitleStrip::TitleStrip(QWidget* parent) : QWidget(parent) {
  setObjectName("Panel3");
  setFixedHeight(12);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch(1);
  auto* holder = new QWidget(this);  // `Panel4`
  holder->setObjectName("Panel4");
  auto* holderLayout = new QHBoxLayout(holder);
  holderLayout->setContentsMargins(0, 0, 0, 0);
  closeButton_ = new QToolButton(holder);
  closeButton_->setObjectName("SpeedButton1");
  closeButton_->setText(QString::fromUtf8("×"));
  closeButton_->setAutoRaise(true);
  // A click closes; the keyboard stays with the pad.
  closeButton_->setFocusPolicy(Qt::NoFocus);
  QFont bold = closeButton_->font();
  bold.setBold(true);
  closeButton_->setFont(bold);
  closeButton_->setFixedSize(16, 12);
  holderLayout->addWidget(closeButton_);
  layout->addWidget(holder);
  InkCloseButton();
}

QColor TitleStrip::Grey() const {
  // A theme's Mid can be a shade away from its window colour (Adwaita:dark, Breeze Dark).
  const QColor wanted =
      IsDarkPalette(palette()) ? palette().color(QPalette::Mid) : QColor(128, 128, 128);
  return Legible(wanted, palette().color(QPalette::Window), 3.0);
}

// The "×" is drawn in the button text colour, which a theme makes to show on its buttons,
// not on this strip.
void TitleStrip::InkCloseButton() {
  QPalette ink;
  ink.setColor(QPalette::ButtonText, Legible(palette().color(QPalette::ButtonText), Grey(), 4.5));
  closeButton_->setPalette(ink);
}

void TitleStrip::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && closeButton_) InkCloseButton();
}

void TitleStrip::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), Grey());
}

void TitleStrip::mousePressEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;  // only the left button moves
  dragging_ = true;
  grab_ = event->globalPosition().toPoint() - window()->pos();
}

void TitleStrip::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
  const QPoint wanted = event->globalPosition().toPoint() - grab_;
  window()->move(place_ ? place_(wanted) : wanted);
}

void TitleStrip::mouseReleaseEvent(QMouseEvent*) {
  dragging_ = false;
}

}  // namespace sumlet
