#include "pad/in_place_calculation.h"

#include "pad/evaluate_line.h"

namespace sumlet {
namespace {

constexpr int kPauseMilliseconds = 100;

void Press(KeyInjector& keys, int modifier, int key) {
  keys.SendKey(modifier, true);
  keys.SendKey(key, true);
  keys.SendKey(key, false);
  keys.SendKey(modifier, false);
}

}  // namespace

void RunInPlaceCalculation(TMathsParser& engine, InPlaceServices services,
                           bool hasForegroundWindow) {
  if (!hasForegroundWindow) return;
  // Each pause lets the foreground application handle what it was sent.
  auto pause = [&services] {
    services.pump.ProcessPendingMessages();
    services.sleeper.SleepMilliseconds(kPauseMilliseconds);
  };
  services.fields.Clear();
  pause();
  // The hotkey's own keys may still be held.
  for (int key : {kVkPause, kVkShift, kVkControl, kVkInsert, kVkDelete}) {
    services.keys.SendKey(key, false);
  }
  pause();
  Press(services.keys, kVkShift, kVkDelete);  // cut the selection
  pause();
  Press(services.keys, kVkControl, kVkV);  // and put it back: it stays on the clipboard
  pause();
  services.fields.PasteIntoSumlet();
  services.pump.ProcessPendingMessages();
  const std::string selection = services.fields.SumletText();
  if (selection.empty()) return;
  services.fields.SetResultText(EvaluateLine(engine, selection, services.form.ReadForm()));
  services.fields.CopyResult();
  pause();
  Press(services.keys, kVkControl, kVkV);  // type the result behind the selection
  services.pump.ProcessPendingMessages();
}

}  // namespace sumlet
