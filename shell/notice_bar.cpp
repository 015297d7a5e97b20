#include "shell/notice_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace sumlet {

NoticeBar::NoticeBar(QWidget* parent) : QWidget(parent) {
  setObjectName("NoticeBar");
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::ToolTipBase);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 2, 2, 2);
  label_ = new QLabel(this);
  label_->setWordWrap(true);
  label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label_->setForegroundRole(QPalette::ToolTipText);
  row->addWidget(label_, 1);
  auto* close = new QToolButton(this);
  close->setText(QStringLiteral("×"));
  close->setAutoRaise(true);
  close->setFocusPolicy(Qt::NoFocus);
  row->addWidget(close, 0, Qt::AlignTop);
  connect(close, &QToolButton::clicked, this, [this] {
    label_->clear();
    hide();
  });
  hide();
}

void NoticeBar::Show(const QString& text) {
  if (shown_.contains(text)) return;
  shown_.append(text);
  label_->setText(label_->text().isEmpty() ? text : label_->text() + QLatin1Char('\n') + text);
  show();
}

QString NoticeBar::Text() const {
  return label_->text();
}

}  // namespace sumlet
