#pragma once

// What the pad logic asks of the window (pad/pad_services.h): the error report, the message
// pump and the toolbar's and panels' controls.

#include <QObject>
#include <functional>
#include <string>

#include "pad/pad_services.h"

class QWidget;

namespace sumlet {

struct WindowParts;

class WindowServices : public ErrorReport, public MessagePump, public FormSource {
 public:
  // `afterDialog` runs when a message box has closed.
  WindowServices(QWidget& window, const WindowParts& parts, std::function<void()> afterDialog)
      : window_(window), parts_(parts), afterDialog_(std::move(afterDialog)) {}

  // A message box titled "Sumlet", unless a sink takes the report (tests).
  void ShowError(const std::string& text) override;
  void SetErrorSink(std::function<void(const std::string&)> sink) { errorSink_ = std::move(sink); }
  // Where the window says what the user must know: the notice bar.
  void SetNotice(std::function<void(const QString&)> notice) { notice_ = std::move(notice); }
  void ProcessPendingMessages() override;
  FormState ReadForm() const override;
  void FieldUnreadable(int field, const std::string& reason) override;

 private:
  bool Checked(const char* command) const;

  QWidget& window_;
  const WindowParts& parts_;
  std::function<void()> afterDialog_;
  std::function<void(const std::string&)> errorSink_;
  std::function<void(const QString&)> notice_;
};

}  // namespace sumlet
