#include "pad/in_place_calculation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "base/tests/program_language.h"
#include "pad/pad_engine.h"

namespace sumlet {
namespace {

// Records every step in one list, so that the order of keys, waits and field work shows. The
// clipboard events it is asked to wait for have always happened already.
struct Recorder : KeyInjector, MessagePump, ClipboardEvents, InPlaceFields, FormSource {
  void SendKey(int key, bool down) override {
    char text[16];
    std::snprintf(text, sizeof text, "%s%02X", down ? "+" : "-", key);
    steps.push_back(text);
  }
  void ProcessPendingMessages() override { steps.push_back("pump"); }
  void Mark() override { steps.push_back("mark"); }
  bool WaitForNewOwner(int limit) override { return Wait("new owner", limit); }
  bool WaitUntilOwned(int limit) override { return Wait("owned", limit); }
  bool WaitForRequest(int limit) override { return Wait("request", limit); }
  bool Wait(const std::string& what, int limit) {
    steps.push_back("wait " + what + " " + std::to_string(limit));
    return what != "new owner" || cutTakesClipboard;
  }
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
  void KeepClipboard() override { steps.push_back("keep"); }
  FormState ReadForm() const override { return form; }

  std::vector<std::string> steps;
  std::string clipboard, sumlet, result;
  FormState form;
  bool cutTakesClipboard = true;
};

class InPlaceTest : public ::testing::Test {
 protected:
  InPlaceTest() { SetUpPadEngine(engine_, texts::kJapanese); }
  InPlaceOutcome Run(bool foreground = true) {
    return RunInPlaceCalculation(engine_, {host_, host_, host_, host_, host_}, foreground);
  }
  TMathsParser engine_;
  Recorder host_;
};

using Steps = std::vector<std::string>;

const Steps kUntilTheSelectionIsRead = {
    "clear", "pump",
    // the hotkey's keys released, but Shift, which the cut holds anyway
    "-13", "-11", "-2D", "-2E", "pump",
    // Shift+Delete cuts the selection: the application takes the clipboard
    "mark", "+10", "+2E", "-2E", "-10", "wait new owner 1000",
    // reading the clipboard waits for the application's answer
    "paste", "pump"};

// The program takes the clipboard with the selection, and Ctrl+V puts it back from there:
// the result replaces it once the application has asked for it.
const Steps kPutBack = {"keep", "wait owned 1000",  "mark", "+11", "+56", "-56",
                        "-11",  "wait request 1000"};

// However the sequence ends, Ctrl and Shift are released once more: a desktop that lost one
// release would keep the key held.
const Steps kModifiersReleased = {"-11", "-10"};

Steps Then(Steps steps, const Steps& more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

TEST_F(InPlaceTest, TheSelectionGetsItsResultTypedBehindIt) {
  host_.clipboard = "1+2";  // what the cut left on the clipboard
  EXPECT_EQ(Run(), InPlaceOutcome::kCalculated);
  EXPECT_EQ(host_.steps, Then(Then(Then(kUntilTheSelectionIsRead, kPutBack),
                                   {"result =3", "copy", "wait owned 1000", "mark", "+11", "+56",
                                    "-56", "-11", "wait request 1000", "pump"}),
                              kModifiersReleased));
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
  EXPECT_EQ(host_.steps, Then(Then(kUntilTheSelectionIsRead, kPutBack), kModifiersReleased));
  EXPECT_EQ(host_.clipboard, "(1+2");  // the selection stays on the clipboard
}

TEST_F(InPlaceTest, NothingToCalculate) {
  // an empty clipboard: the field stays empty
  EXPECT_EQ(Run(), InPlaceOutcome::kEmpty);
  EXPECT_EQ(host_.steps,
            Then(Then(kUntilTheSelectionIsRead, {"+11", "+56", "-56", "-11"}), kModifiersReleased));
  host_.steps.clear();
  EXPECT_EQ(Run(false), InPlaceOutcome::kNoWindow);
  EXPECT_TRUE(host_.steps.empty());
}

// The clipboard still holds what it held before: put back and calculated, it would replace
// the selection or the input method's composition with another text and its result.
TEST_F(InPlaceTest, ACutThatDoesNotTakeTheClipboardEndsBeforeAnythingIsTyped) {
  host_.clipboard = "100+1";
  host_.cutTakesClipboard = false;
  EXPECT_EQ(Run(), InPlaceOutcome::kNotCut);
  // Up to the cut's wait, then the modifiers released and nothing more.
  const Steps cut(kUntilTheSelectionIsRead.begin(),
                  std::find(kUntilTheSelectionIsRead.begin(), kUntilTheSelectionIsRead.end(),
                            "wait new owner 1000") +
                      1);
  EXPECT_EQ(host_.steps, Then(cut, kModifiersReleased));
  EXPECT_EQ(host_.clipboard, "100+1");
}

// Another program's one-line text field on a shared clipboard. A slow field handles the keys
// it is sent only when the desktop gives it time: while the calculation waits for a clipboard
// event, one key at a time until the event has come, and all of them before it answers a
// request for its own clipboard content (a request reaches it behind the keys sent earlier).
// A prompt field handles each key as it comes.
class ForegroundField : public KeyInjector,
                        public MessagePump,
                        public ClipboardEvents,
                        public InPlaceFields,
                        public FormSource {
 public:
  // kLateKeys answers the clipboard at once but handles its keys only later, as an
  // application whose keys go through an input method.
  enum Speed { kSlow, kPrompt, kLateKeys };
  ForegroundField(std::string text, bool selected, Speed speed)
      : text_(std::move(text)), speed_(speed) {
    caret_ = text_.size();
    anchor_ = selected ? 0 : caret_;
  }

  void SendKey(int key, bool down) override {
    queue_.push_back({key, down});
    if (speed_ == kPrompt) Settle();
  }
  void ProcessPendingMessages() override {}  // the field runs in a process of its own

  void Mark() override { newOwners_ = requests_ = 0; }
  bool WaitForNewOwner(int) override {
    return HandleKeysUntil([this] { return newOwners_ > 0; });
  }
  bool WaitUntilOwned(int) override { return owner_ == kCalculator; }
  bool WaitForRequest(int) override {
    return HandleKeysUntil([this] { return requests_ > 0; });
  }

  void Clear() override { sumlet_.clear(); }
  void PasteIntoSumlet() override {
    if (owner_ == kField && speed_ != kLateKeys) HandleKeysUntil([] { return false; });
    sumlet_ += clipboard_;
  }
  std::string SumletText() const override { return sumlet_; }
  void SetResultText(const std::string& text) override { result_ = text; }
  void CopyResult() override {
    clipboard_ = result_;
    owner_ = kCalculator;
  }
  void KeepClipboard() override { owner_ = kCalculator; }
  FormState ReadForm() const override { return FormState{}; }

  // Lets the field handle the keys still on their way.
  void Settle() {
    HandleKeysUntil([] { return false; });
  }
  void SetClipboard(std::string text) {
    clipboard_ = std::move(text);
    owner_ = kOther;
  }
  const std::string& Text() const { return text_; }
  const std::string& Clipboard() const { return clipboard_; }
  int LoneShiftTaps() const { return loneShiftTaps_; }

 private:
  enum Owner { kOther, kField, kCalculator };
  struct Key {
    int key;
    bool down;
  };

  template <typename Done>
  bool HandleKeysUntil(const Done& done) {
    while (!done() && !queue_.empty()) {
      Handle(queue_.front());
      queue_.pop_front();
    }
    return done();
  }

  void Handle(const Key& key) {
    // A Shift release right after a Shift press, as an input method counts a tap.
    if (key.key == kVkShift && !key.down && shift_ && lastPressed_ == kVkShift) ++loneShiftTaps_;
    if (key.down) lastPressed_ = key.key;
    if (key.key == kVkShift || key.key == kVkControl) {
      (key.key == kVkShift ? shift_ : ctrl_) = key.down;
      return;
    }
    if (!key.down) return;
    const std::size_t from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
    if (key.key == kVkDelete && shift_ && from != to) {  // cut
      clipboard_ = text_.substr(from, to - from);
      owner_ = kField;
      ++newOwners_;
      text_.erase(from, to - from);
      caret_ = anchor_ = from;
    } else if (key.key == kVkV && ctrl_) {  // paste over the selection
      if (owner_ == kCalculator) ++requests_;
      text_.replace(from, to - from, clipboard_);
      caret_ = anchor_ = from + clipboard_.size();
    }
  }

  std::string text_;
  Speed speed_;
  std::size_t caret_ = 0, anchor_ = 0;
  bool shift_ = false, ctrl_ = false;
  std::deque<Key> queue_;
  std::string clipboard_, sumlet_, result_;
  Owner owner_ = kOther;
  int newOwners_ = 0, requests_ = 0;
  int lastPressed_ = 0, loneShiftTaps_ = 0;
};

TEST(InPlaceSlowApplicationTest, EachStepWaitsUntilTheFieldHasDoneItsPart) {
  // The clipboard holds a result from before: taken too early, it would be calculated or
  // pasted in place of the selection. A field whose keys come late would paste the result
  // in the put-back's place too.
  TMathsParser engine;
  SetUpPadEngine(engine, texts::kJapanese);
  for (const auto speed : {ForegroundField::kSlow, ForegroundField::kLateKeys}) {
    ForegroundField field("1+2", true, speed);
    field.SetClipboard("=7");
    RunInPlaceCalculation(engine, {field, field, field, field, field}, true);
    field.Settle();
    EXPECT_EQ(field.Text(), "1+2=3") << speed;
    EXPECT_EQ(field.Clipboard(), "=3") << speed;
  }
}

TEST(InPlaceSlowApplicationTest, NothingSelectedTypesNothing) {
  // The cut takes nothing, so no new owner comes: the clipboard's old text stays out.
  TMathsParser engine;
  SetUpPadEngine(engine, texts::kJapanese);
  ForegroundField field("ab", false, ForegroundField::kPrompt);
  field.SetClipboard("7*6");
  EXPECT_EQ(RunInPlaceCalculation(engine, {field, field, field, field, field}, true),
            InPlaceOutcome::kNotCut);
  field.Settle();
  EXPECT_EQ(field.Text(), "ab");
  EXPECT_EQ(field.Clipboard(), "7*6");
}

// The user still holds the hotkey's Shift when the calculation starts. An input method that
// switches on a lone Shift tap (fcitx5's default) must see another key between its press
// and its release.
TEST(InPlaceSlowApplicationTest, TheHeldShiftIsNoLoneTap) {
  TMathsParser engine;
  SetUpPadEngine(engine, texts::kJapanese);
  for (const auto speed :
       {ForegroundField::kSlow, ForegroundField::kPrompt, ForegroundField::kLateKeys}) {
    ForegroundField field("1+2", true, speed);
    field.SendKey(kVkShift, true);  // the user's
    RunInPlaceCalculation(engine, {field, field, field, field, field}, true);
    field.SendKey(kVkShift, false);  // the user's
    field.Settle();
    EXPECT_EQ(field.Text(), "1+2=3");
    EXPECT_EQ(field.LoneShiftTaps(), 0);
  }
}

}  // namespace
}  // namespace sumlet
