#pragma once

#include <string>

#include "base/error_report.h"
#include "pad/form_state.h"

namespace sumlet {

// What the pad logic needs of the program around it.

// Handles every event already waiting, then returns.
class MessagePump {
 public:
  virtual ~MessagePump() = default;
  virtual void ProcessPendingMessages() = 0;
};

// The calculator's controls, read at the moment of use.
class FormSource {
 public:
  virtual ~FormSource() = default;
  virtual FormState ReadForm() const = 0;
  // Variable field `field` (0 to 5: a c y z m n) holds no integer, which stops every line:
  // the window marks it and says `reason`. Where no field is shown, nothing.
  virtual void FieldUnreadable(int field, const std::string& reason) {
    static_cast<void>(field);
    static_cast<void>(reason);
  }
};

// The text of an error that leaves a handler, as the default report shows it: a "." is
// added when the last character comes after "." in byte order.
std::string ErrorReportText(const std::string& message);

}  // namespace sumlet
