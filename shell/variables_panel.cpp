#include "shell/variables_panel.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace sumlet {

VariablesPanel::VariablesPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("Panel2");
  setFixedWidth(67);
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setHorizontalSpacing(2);
  layout->setVerticalSpacing(2);
  auto addField = [this, layout](const char* name, const char* label, int row) {
    auto* edit = new QLineEdit(QStringLiteral("0"), this);
    edit->setObjectName(name);
    layout->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
    layout->addWidget(edit, row, 1);
    return edit;
  };
  const char* names[] = {"A", "B", "C", "X", "Y", "Z"};
  const char* labels[] = {"a", "c", "y", "z", "m", "n"};
  for (int i = 0; i < 6; ++i) fields[i] = addField(names[i], labels[i], i);
  loopButton = new QPushButton(tr("Loop"), this);
  loopButton->setObjectName("Button1");
  layout->addWidget(new QLabel(QStringLiteral("i"), this), 6, 0);
  layout->addWidget(loopButton, 6, 1);
  min = addField("Min", "min", 7);
  max = addField("Max", "max", 8);
  layout->setRowStretch(9, 1);
}

}  // namespace sumlet
