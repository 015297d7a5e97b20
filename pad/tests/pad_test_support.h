#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/tests/program_language.h"
#include "base/text_code_page.h"
#include "engine/maths_parser.h"
#include "pad/memory_pad.h"
#include "pad/pad_controller.h"
#include "pad/pad_engine.h"
#include "pad/pad_services.h"
#include "pad/pad_texts.h"

namespace sumlet::testing {

// A host whose services are recorded and whose form a test sets.
struct FakeHost : ErrorReport, MessagePump, FormSource {
  void ShowError(const std::string& text) override { errors.push_back(text); }
  void ProcessPendingMessages() override {
    ++pumps;
    if (onPump) onPump();
  }
  FormState ReadForm() const override { return form; }
  void FieldUnreadable(int field, const std::string& reason) override {
    unreadable.push_back(std::to_string(field) + " " + reason);
  }

  std::vector<std::string> errors;
  int pumps = 0;
  std::function<void()> onPump;
  FormState form;
  std::vector<std::string> unreadable;  // "FIELD REASON" of each field marked
  std::vector<std::string> notices;
};

// A calculator on a memory pad, as the window will put it together.
struct PadFixture {
  explicit PadFixture(const std::string& text = "", const std::string& codePage = "UTF-8")
      : pad(text),
        codePage(TextCodePage::Open(codePage, &host)),
        controller(engine, pad,
                   PadServices{host, host, host, this->codePage,
                               [this](const std::string& text) { host.notices.push_back(text); }}) {
    SetUpPadEngine(engine, texts::kJapanese);
  }

  // Presses Enter; a key that passes on breaks the line at the caret, as the editor does.
  void PressEnter(bool shift = false) {
    char key = '\r';
    controller.ViewKeyPress(key, shift);
    if (key != 0) pad.Type("\r\n");
  }
  // Puts the caret at the end of a line.
  void CaretAtEndOf(int line) { pad.SetCaret({line, static_cast<int>(pad.Line(line).size())}); }
  std::vector<std::string> Lines() const { return SplitLines(pad.Text()); }

  TMathsParser engine;
  FakeHost host;
  MemoryPad pad;
  TextCodePage codePage;
  PadController controller;
};

}  // namespace sumlet::testing
