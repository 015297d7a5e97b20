#include "pad/in_place_calculation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pad/pad_engine.h"

namespace sumlet {
namespace {

// Records every step in one list, so that the order of keys, pauses and field work shows.
struct Recorder : KeyInjector, MessagePump, Sleeper, InPlaceFields, FormSource {
  void SendKey(int key, bool down) override {
    char text[16];
    std::snprintf(text, sizeof text, "%s%02X", down ? "+" : "-", key);
    steps.push_back(text);
  }
  void ProcessPendingMessages() override { steps.push_back("pump"); }
  void SleepMilliseconds(int ms) override { steps.push_back("sleep" + std::to_string(ms)); }
  void Clear() override {
    sumlet.clear();
    result.clear();
    steps.push_back("clear");
  }
  void PasteIntoSumlet() override {
    sumlet = clipboard;
    steps.push_back("paste");
  }
  std::string SumletText() const override { return sumlet; }
  void SetResultText(const std::string& text) override {
    result = text;
    steps.push_back("result " + text);
  }
  void CopyResult() override {
    clipboard = result;
    steps.push_back("copy");
  }
  FormState ReadForm() const override { return form; }

  std::vector<std::string> steps;
  std::string clipboard, sumlet, result;
  FormState form;
};

class InPlaceTest : public ::testing::Test {
 protected:
  InPlaceTest() { SetUpPadEngine(engine_); }
  void Run(bool foreground = true) {
    RunInPlaceCalculation(engine_, {host_, host_, host_, host_, host_}, foreground);
  }
  TMathsParser engine_;
  Recorder host_;
};

using Steps = std::vector<std::string>;

const Steps kUntilTheSelectionIsRead = {"clear", "pump", "sleep100",
                                        // the hotkey's keys released
                                        "-13", "-10", "-11", "-2D", "-2E", "pump", "sleep100",
                                        // Shift+Delete cuts the selection
                                        "+10", "+2E", "-2E", "-10", "pump", "sleep100",
                                        // Ctrl+V puts it back
                                        "+11", "+56", "-56", "-11", "pump", "sleep100", "paste",
                                        "pump"};

Steps Then(Steps steps, const Steps& more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

TEST_F(InPlaceTest, TheSelectionGetsItsResultTypedBehindIt) {
  host_.clipboard = "1+2";  // what the cut left on the clipboard
  Run();
  EXPECT_EQ(host_.steps, Then(kUntilTheSelectionIsRead, {"result =3", "copy", "pump", "sleep100",
                                                         "+11", "+56", "-56", "-11", "pump"}));
  EXPECT_EQ(host_.clipboard, "=3");
}

TEST_F(InPlaceTest, UsesTheToggles) {
  host_.clipboard = "255";
  host_.form.hex = true;
  Run();
  EXPECT_EQ(host_.clipboard, "=255(0xFF)");
  host_.clipboard = "10/4";
  Run();
  EXPECT_EQ(host_.clipboard, "= 2.500000");
}

TEST_F(InPlaceTest, AnErrorTypesNothing) {
  host_.clipboard = "(1+2";
  EXPECT_THROW(Run(), EMissMatchingBracket);
  EXPECT_EQ(host_.steps, kUntilTheSelectionIsRead);
  EXPECT_EQ(host_.clipboard, "(1+2");  // the selection stays on the clipboard
}

TEST_F(InPlaceTest, NothingToCalculate) {
  Run();  // an empty clipboard: the field stays empty
  EXPECT_EQ(host_.steps, kUntilTheSelectionIsRead);
  host_.steps.clear();
  Run(false);  // no foreground window
  EXPECT_TRUE(host_.steps.empty());
}

}  // namespace
}  // namespace sumlet
