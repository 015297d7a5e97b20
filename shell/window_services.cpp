#include "shell/window_services.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include "shell/options_panel.h"
#include "shell/ui_texts.h"
#include "shell/variables_panel.h"
#include "shell/window_commands.h"

namespace sumlet {
namespace {

std::string Text(const QLineEdit* edit) {
  return edit->text().toUtf8().toStdString();
}

}  // namespace

void WindowServices::ShowError(const std::string& text) {
  if (errorSink_) {
    errorSink_(text);
    return;
  }
  // The queued call comes back through ShowError inside the loop, where the level is at least 1,
  // so it goes on to the box. With the window as context, Qt drops the call if the window is
  // destroyed first.
  if (QThread::currentThread()->loopLevel() == 0) {
    // A box before the event loop runs would hold up the start, and Qt drops a quit asked
    // for meanwhile (SIGTERM): the box waits for the loop.
    QTimer::singleShot(0, &window_, [this, text] { ShowError(text); });
    return;
  }
  // Blocks in a nested event loop until the box closes, so afterDialog_ runs only after that.
  QMessageBox::critical(&window_, QStringLiteral("Sumlet"), QString::fromUtf8(text));
  afterDialog_();
}

void WindowServices::ProcessPendingMessages() {
  QCoreApplication::processEvents();
}

bool WindowServices::Checked(const char* command) const {
  const QAction* action = parts_.Action(command);
  // A command without an action counts as unchecked.
  return action && action->isChecked();
}

FormState WindowServices::ReadForm() const {
  FormState form;
  form.dec = Checked("dec");
  form.hex = Checked("hex");
  form.bin = Checked("bin");
  form.sepa = parts_.options->sepa->isChecked();
  form.culc = Checked("culc");
  for (int i = 0; i < 6; ++i) form.fields[i] = Text(parts_.variables->fields[i]);
  form.min = Text(parts_.variables->min);
  form.max = Text(parts_.variables->max);
  return form;
}

void WindowServices::FieldUnreadable(int field, const std::string& reason) {
  const QString why = QString::fromUtf8(reason);
  parts_.variables->MarkUnreadable(field, why);
  // The panel may be hidden: the bar says it once for each reason.
  if (notice_) {
    notice_(WindowTr(kUnreadableFieldNotice).arg(VariablesPanel::VariableName(field), why));
  }
}

}  // namespace sumlet
