#include "shell/notice_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "shell/glyphs.h"

namespace sumlet {

NoticeBar::NoticeBar(QWidget* parent) : QFrame(parent) {
  setObjectName("NoticeBar");
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::ToolTipBase);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 1, 1, 1);
  row->setSpacing(4);
  label_ = new QLabel(this);
  label_->setObjectName("NoticeText");
  label_->setForegroundRole(QPalette::ToolTipText);
  label_->setTextInteractionFlags(Qt::TextSelectableByMouse);  // a path can be copied
  label_->setWordWrap(true);
  row->addWidget(label_, 1);
  close_ = new QToolButton(this);
  close_->setObjectName("NoticeClose");
  close_->setText(QStringLiteral("×"));
  close_->setAutoRaise(true);
  close_->setFocusPolicy(Qt::NoFocus);  // the pad keeps the keys
  row->addWidget(close_, 0, Qt::AlignTop);
  connect(close_, &QToolButton::clicked, this, [this] {
    label_->clear();
    hide();
  });
  InkTexts();
  hide();
}

// Themes pair tooltip colours badly (Qt's GTK theme keeps the light yellow tooltip base and
// gives light button text), and the "×" is button text.
void NoticeBar::InkTexts() {
  const QColor ink =
      Legible(palette().color(QPalette::ToolTipText), palette().color(QPalette::ToolTipBase), 4.5);
  QPalette label;
  label.setColor(QPalette::ToolTipText, ink);
  label_->setPalette(label);
  QPalette close;
  close.setColor(QPalette::ButtonText, ink);
  close_->setPalette(close);
}

void NoticeBar::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  // The bar's background role changes before its parts are there.
  if (event->type() == QEvent::PaletteChange && label_) InkTexts();
}

bool NoticeBar::ShowOnce(const QString& text) {
  if (shown_.contains(text)) return false;
  shown_.insert(text);
  label_->setText(label_->text().isEmpty() ? text : label_->text() + QLatin1Char('\n') + text);
  show();
  return true;
}

void NoticeBar::Withdraw(const QString& text) {
  QStringList lines = label_->text().split(QLatin1Char('\n'));
  if (!lines.removeOne(text)) return;
  label_->setText(lines.join(QLatin1Char('\n')));
  if (lines.isEmpty()) hide();
}

QString NoticeBar::Text() const {
  return label_->text();
}

}  // namespace sumlet
