#pragma once

#include <functional>
#include <string>

#include "base/text_code_page.h"
#include "engine/engine_errors.h"
#include "engine/maths_parser.h"
#include "pad/loop.h"
#include "pad/pad.h"
#include "pad/pad_services.h"

namespace sumlet {

// Whether Enter and the loop evaluate a line: not empty and not a result line ("=" first).
bool IsLineToEvaluate(const std::string& line);

// The commands that evaluate a line: Enter, and the loop button.
enum class PadCommand { kEnter, kLoop };

// How the pad answers an error raised while a command evaluates a line.
struct ErrorAnswer {
  enum class Action {
    kNone,       // the line is taken as one not meant to be evaluated: nothing is written
    kWriteLine,  // `text` is written below the line
    kReport,     // `text` goes to the default error report
  };
  Action action;
  // With kNone the error's own message, which only the command line shows.
  std::string text;
};
ErrorAnswer AnswerToError(const Exception& error, PadCommand command);

struct PadServices {
  ErrorReport& errors;
  MessagePump& pump;
  FormSource& form;
  const TextCodePage& codePage;
  // What the user must know and need not answer, said once (the bar above the pad).
  std::function<void(const std::string& text)> notice = {};
};

// The calculator's handlers on the pad: Enter, the loop button and the conversion
// commands. The window forwards its events here and renders what they write.
class PadController {
 public:
  PadController(TMathsParser& engine, Pad& pad, PadServices services);

  // The pad's key-press handler. Clears `key` when it consumes it; a key left as it was
  // passes on to the pad (Enter then breaks the line at the caret). `shift` is the Shift
  // state that the key event carries: an input method hands keys on late, when the keyboard
  // itself may hold Shift no longer.
  void ViewKeyPress(char& key, bool shift);
  // The "Loop" button: evaluates the caret line for i from Min to Max.
  void Button1Click();
  // The conversion commands on the selection.
  void N6Click();
  void N2Click();
  void N7Click();

 private:
  // A field that stopped the evaluation, silent otherwise, is marked.
  void MarkUnreadableField(const FormState& form);

  TMathsParser& engine_;
  Pad& pad_;
  PadServices services_;
};

}  // namespace sumlet
