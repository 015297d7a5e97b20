#include "pad/pad_controller.h"

#include <optional>
#include <string>

#include "pad/evaluate_line.h"
#include "pad/pad_texts.h"
#include "pad/panel_fields.h"
#include "pad/text_conversions.h"
#include "pad/typed_text.h"

namespace sumlet {

std::string ErrorReportText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

bool IsLineToEvaluate(const std::string& line) {
  // "＝", as an input method types it, begins a result line too.
  return !line.empty() && line[0] != '=' && !line.starts_with("＝");
}

ErrorAnswer AnswerToError(const Exception& error, PadCommand command) {
  using Action = ErrorAnswer::Action;
  if (dynamic_cast<const EConvertError*>(&error) || dynamic_cast<const ESyntaxError*>(&error)) {
    return {Action::kNone, error.Message()};
  }
  if (dynamic_cast<const EMissMatchingBracket*>(&error)) {
    return {Action::kWriteLine, PadMessage(PadText::kBracketMismatch)};
  }
  // The loop has no line for a value beyond 64 bits: it reports it.
  if (command == PadCommand::kEnter && dynamic_cast<const EInvalidOp*>(&error)) {
    return {Action::kWriteLine, PadMessage(PadText::kInternalOverflow)};
  }
  return {Action::kReport, ErrorReportText(error.Message())};
}

PadController::PadController(TMathsParser& engine, Pad& pad, PadServices services)
    : engine_(engine), pad_(pad), services_(services) {}

void PadController::ViewKeyPress(char& key, bool shift) {
  if (key != '\r') return;
  const FormState form = services_.form.ReadForm();
  // With culc down plain Enter evaluates; with it up, Shift+Enter does.
  if (form.culc == shift) return;
  const int y = pad_.CaretLine();
  const std::string line = pad_.Line(y);
  if (!IsLineToEvaluate(line)) return;
  const bool lastLine = y + 1 == LineCount(pad_);
  try {
    PadInsertBelowCaret(pad_, EvaluateLine(engine_, line, form));
  } catch (const Exception& error) {
    // Enter still breaks the line, except after a report.
    const ErrorAnswer answer = AnswerToError(error, PadCommand::kEnter);
    if (dynamic_cast<const EConvertError*>(&error)) MarkUnreadableField(form);
    // Typed for "/" and "~" by an input method, and left unread: the user is told why.
    if (dynamic_cast<const ESyntaxError*>(&error) && HasUnreadMarks(line) && services_.notice) {
      services_.notice(PadMessage(PadText::kUnreadMarks));
    }
    if (answer.action == ErrorAnswer::Action::kWriteLine) PadInsertBelowCaret(pad_, answer.text);
    if (answer.action == ErrorAnswer::Action::kReport) {
      services_.errors.ShowError(answer.text);
      key = 0;
    }
    return;
  }
  if (lastLine) PadAddLine(pad_, "");
  key = 0;
}

void PadController::Button1Click() {
  try {
    if (const std::optional<std::string> refusal = LoopRangeRefusal(services_.form.ReadForm())) {
      PadInsertBelowCaret(pad_, *refusal);
      return;
    }
  } catch (const Exception& error) {
    services_.errors.ShowError(ErrorReportText(error.what()));
    return;
  }
  const int y = pad_.CaretLine();
  const std::string line = pad_.Line(y);
  if (!IsLineToEvaluate(line)) return;
  const bool lastLine = y + 1 == LineCount(pad_);

  // Lines go by the index counted here, not by the caret: the pump lets the user type
  // meanwhile, and InsertLine keeps the index within the pad whatever was edited.
  int k = y;
  try {
    RunLoopPasses(engine_, line, services_.form, [&](const std::string& text) {
      InsertLine(pad_, ++k, text);
      pad_.ScrollCaretIntoView();
      services_.pump.ProcessPendingMessages();
    });
  } catch (const Exception& error) {
    // Only a written line ends the loop as its last pass would.
    const ErrorAnswer answer = AnswerToError(error, PadCommand::kLoop);
    if (dynamic_cast<const EConvertError*>(&error)) MarkUnreadableField(services_.form.ReadForm());
    if (answer.action == ErrorAnswer::Action::kNone) return;
    if (answer.action == ErrorAnswer::Action::kReport) {
      services_.errors.ShowError(answer.text);
      return;
    }
    PadInsertBelowCaret(pad_, answer.text);
  }
  if (lastLine) PadAddLine(pad_, "");
}

void PadController::MarkUnreadableField(const FormState& form) {
  // A line's own "0x" literal fails the same way; only a field is marked.
  if (const std::optional<UnreadableField> field = FindUnreadableField(form)) {
    services_.form.FieldUnreadable(field->field, field->reason);
  }
}

void PadController::N6Click() {
  WriteBelowSelection(pad_, [this](const std::string& selection) {
    return CharactersToCodes(services_.codePage.Encode(selection));
  });
}

void PadController::N2Click() {
  try {
    WriteBelowSelection(pad_, [this](const std::string& selection) -> std::optional<std::string> {
      const TextCodePage& codePage = services_.codePage;
      const std::optional<std::string> line =
          CodesToCharacters(codePage.Encode(selection), codePage);
      // Bytes in the code page; the pad holds text.
      if (!line) return std::nullopt;
      return codePage.Decode(*line);
    });
  } catch (const Exception& error) {
    services_.errors.ShowError(ErrorReportText(error.what()));
  }
}

void PadController::N7Click() {
  WriteBelowSelection(pad_, [this](const std::string& selection) {
    return InvertHexDigits(services_.codePage.Encode(selection));
  });
}

}  // namespace sumlet
