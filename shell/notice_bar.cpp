#include "shell/notice_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace sumlet {

NoticeBar::NoticeBar(QWidget* parent) : QWidget(parent) {
  setObjectName("NoticeBar");
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::ToolTipBase);
  setForegroundRole(QPalette::ToolTipText);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 1, 1, 1);
  label_ = new QLabel(this);
  label_->setObjectName("NoticeText");
  label_->setWordWrap(true);
  label_->setTextFormat(Qt::PlainText);
  // A long notice wraps; it never widens the window.
  label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label_->setForegroundRole(QPalette::ToolTipText);
  row->addWidget(label_, 1);
  dismiss_ = new QToolButton(this);
  dismiss_->setObjectName("NoticeClose");
  dismiss_->setText(QString::fromUtf8("×"));
  dismiss_->setAutoRaise(true);
  // The keys stay with the pad.
  dismiss_->setFocusPolicy(Qt::NoFocus);
  row->addWidget(dismiss_, 0, Qt::AlignTop);
  connect(dismiss_, &QToolButton::clicked, this, [this] {
    lines_.clear();
    hide();
  });
  hide();
}

void NoticeBar::Show(const QString& text) {
  if (shown_.contains(text)) return;
  shown_.append(text);
  lines_.append(text);
  label_->setText(lines_.join(QChar('\n')));
  show();
}

}  // namespace sumlet
