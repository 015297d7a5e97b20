#pragma once

#include <QFrame>
#include <QSet>
#include <QString>

class QLabel;
class QToolButton;

namespace sumlet {

// A one-line bar above the pad for short notices: it neither blocks nor asks, and stays until
// its close button is clicked or another notice takes its place.
class NoticeBar : public QFrame {
  Q_OBJECT

 public:
  explicit NoticeBar(QWidget* parent = nullptr);

  // Shows `text`.
  void ShowNotice(const QString& text);
  // Shows `text` unless this bar has shown it before; true when it is shown now.
  bool ShowOnce(const QString& text);
  // The notice shown last.
  QString Text() const;
  QToolButton* closeButton() const { return close_; }

 private:
  QLabel* label_ = nullptr;
  QToolButton* close_ = nullptr;
  QSet<QString> shown_;
};

}  // namespace sumlet
