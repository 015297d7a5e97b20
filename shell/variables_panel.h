#pragma once

#include <QPushButton>
#include <QWidget>
#include <array>

class QLineEdit;

namespace sumlet {

// `Panel2`: the six variable fields A, B, C, X, Y, Z (variables a c y z m n), the "Loop"
// button and the loop's Min and Max. The texts are read at every use, never kept.
class VariablesPanel : public QWidget {
  Q_OBJECT

 public:
  explicit VariablesPanel(QWidget* parent = nullptr);

  // Marks the variable field (0 to 5) as one that cannot be read, `reason` in its tooltip,
  // until its text changes.
  void MarkUnreadable(int field, const QString& reason);
  // The variable's name beside the field: "a", "c", "y", "z", "m", "n".
  static QString VariableName(int field);

  std::array<QLineEdit*, 6> fields{};
  QPushButton* loopButton = nullptr;  // `Button1`
  QLineEdit* min = nullptr;
  QLineEdit* max = nullptr;
};

}  // namespace sumlet
