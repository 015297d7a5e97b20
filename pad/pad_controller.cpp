#include "pad/pad_controller.h"

#include <optional>
#include <string>

#include "pad/evaluate_line.h"
#include "pad/pad_texts.h"
#include "pad/text_conversions.h"

namespace sumlet {

std::string ErrorReportText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

bool IsLineToEvaluate(const std::string& line) {
  return !line.empty() && line[0] != '=';
}

PadController::PadController(TMathsParser& engine, Pad& pad, PadServices services)
    : engine_(engine), pad_(pad), services_(services) {}

void PadController::ViewKeyPress(char& key) {
  if (key != '\r') return;
  const FormState form = services_.form.ReadForm();
  // With culc down plain Enter evaluates; with it up, Shift+Enter does.
  if (form.culc == services_.keyboard.ShiftPressed()) return;
  const int y = pad_.CaretLine();
  const std::string line = pad_.Line(y);
  if (!IsLineToEvaluate(line)) return;
  const bool lastLine = y + 1 == LineCount(pad_);
  try {
    PadInsertBelowCaret(pad_, EvaluateLine(engine_, line, form));
  } catch (const EConvertError&) {
    return;  // taken for a line not meant to be evaluated: Enter just breaks it
  } catch (const ESyntaxError&) {
    return;
  } catch (const EMissMatchingBracket&) {
    PadInsertBelowCaret(pad_, PadMessage(PadText::kBracketMismatch));
    return;
  } catch (const EInvalidOp&) {
    PadInsertBelowCaret(pad_, PadMessage(PadText::kInternalOverflow));
    return;
  } catch (const Exception& error) {
    services_.errors.ShowError(ErrorReportText(error.what()));
    key = 0;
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
  } catch (const EConvertError&) {
    return;
  } catch (const ESyntaxError&) {
    return;
  } catch (const EMissMatchingBracket&) {
    PadInsertBelowCaret(pad_, PadMessage(PadText::kBracketMismatch));
  } catch (const Exception& error) {
    services_.errors.ShowError(ErrorReportText(error.what()));
    return;
  }
  if (lastLine) PadAddLine(pad_, "");
}

void PadController::N6Click() {
  const std::string selection = pad_.SelectedText();
  if (selection.empty()) return;
  if (auto line = CharactersToCodes(services_.codePage.Encode(selection))) {
    PadInsertBelowCaret(pad_, *line);
  }
}

void PadController::N2Click() {
  const std::string selection = pad_.SelectedText();
  if (selection.empty()) return;
  try {
    if (auto line = CodesToCharacters(services_.codePage.Encode(selection), services_.codePage)) {
      PadInsertBelowCaret(pad_, services_.codePage.Decode(*line));
    }
  } catch (const Exception& error) {
    services_.errors.ShowError(ErrorReportText(error.what()));
  }
}

void PadController::N7Click() {
  const std::string selection = pad_.SelectedText();
  if (selection.empty()) return;
  if (auto line = InvertHexDigits(services_.codePage.Encode(selection))) {
    PadInsertBelowCaret(pad_, *line);
  }
}

}  // namespace sumlet
