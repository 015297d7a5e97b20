/*
 * Lays out the variable fields, the loop button and the loop's bounds in one two-column grid, and
 * flags a field whose text cannot be read. Field index, grid row and variable name run in step, so
 * index 2 is the field named "C", labelled "y", in row 2. A flag lives in the field itself, as a
 * dynamic property plus a trailing icon, and the next change of text removes both.
 */
#include "shell/variables_panel.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace sumlet {
namespace {

// Wide enough for the longest value a field takes.
int FieldWidth(const QLineEdit* edit) {
  QStyleOptionFrame option;
  option.initFrom(edit);
  // initFrom leaves the frame width at 0, and the style needs it to add the frame to the text
  // size.
  option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
  const QFontMetrics metrics = edit->fontMetrics();
  // The line edit keeps two pixels free on each side of its text, inside the frame.
  const QSize text(metrics.horizontalAdvance(QStringLiteral("-2147483648")) + 4, metrics.height());
  return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, edit).width();
}

}  // namespace

VariablesPanel::VariablesPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("Panel2");
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setHorizontalSpacing(4);
  layout->setVerticalSpacing(2);
  auto addField = [this, layout](const char* name, const char* label, int row) {
    auto* edit = new QLineEdit(QStringLiteral("0"), this);
    edit->setObjectName(name);
    edit->setMinimumWidth(FieldWidth(edit));
    layout->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
    layout->addWidget(edit, row, 1);
    return edit;
  };
  const char* names[] = {"A", "B", "C", "X", "Y", "Z"};
  for (int i = 0; i < 6; ++i) {
    // The temporary Latin-1 bytes last until the call returns, and the label has its own copy by
    // then.
    fields[i] = addField(names[i], VariableName(i).toLatin1().constData(), i);
  }
  loopButton = new QPushButton(tr("Loop"), this);
  loopButton->setObjectName("Button1");
  // A click runs the loop and leaves the keyboard in the pad; Tab reaches it.
  loopButton->setFocusPolicy(Qt::TabFocus);
  layout->addWidget(new QLabel(QStringLiteral("i"), this), 6, 0);
  layout->addWidget(loopButton, 6, 1);
  min = addField("Min", "min", 7);
  max = addField("Max", "max", 8);
  // The empty row 9 takes the spare height, keeping the rows above together.
  layout->setRowStretch(9, 1);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

QString VariablesPanel::VariableName(int field) {
  static const char* const kNames[] = {"a", "c", "y", "z", "m", "n"};
  return QString::fromLatin1(kNames[field]);
}

void VariablesPanel::MarkUnreadable(int field, const QString& reason) {
  QLineEdit* edit = fields[field];
  // The icon and its connection already exist; adding them again would show two icons.
  if (edit->property("unreadable").toBool()) {
    edit->setToolTip(reason);
    return;
  }
  auto* mark = edit->addAction(style()->standardIcon(QStyle::SP_MessageBoxWarning),
                               QLineEdit::TrailingPosition);
  mark->setObjectName("unreadable");
  mark->setToolTip(reason);
  edit->setToolTip(reason);
  edit->setProperty("unreadable", true);
  connect(
      edit, &QLineEdit::textChanged, mark,
      [edit, mark] {
        edit->setProperty("unreadable", false);
        edit->setToolTip(QString());
        edit->removeAction(mark);
        // Deleted later because the mark is the context object of the connection now running.
        mark->deleteLater();
      },
      Qt::SingleShotConnection);
}

}  // namespace sumlet
