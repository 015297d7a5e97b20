#include "pad/in_place_calculation.h"

#include "pad/evaluate_line.h"

namespace sumlet {
namespace {

void Press(KeyInjector& keys, int modifier, int key) {
  keys.SendKey(modifier, true);
  keys.SendKey(key, true);
  keys.SendKey(key, false);
  keys.SendKey(modifier, false);
}

// Releases the modifiers once more however the sequence ends (an error of the evaluation
// among it): a desktop that lost one release would otherwise keep the key held, turning the
// user's letters into shortcuts.
class ModifiersReleased {
 public:
  explicit ModifiersReleased(KeyInjector& keys) : keys_(keys) {}
  ~ModifiersReleased() {
    keys_.SendKey(kVkControl, false);
    keys_.SendKey(kVkShift, false);
  }
  ModifiersReleased(const ModifiersReleased&) = delete;
  ModifiersReleased& operator=(const ModifiersReleased&) = delete;

 private:
  KeyInjector& keys_;
};

}  // namespace

InPlaceOutcome RunInPlaceCalculation(TMathsParser& engine, InPlaceServices services,
                                     bool hasForegroundWindow) {
  if (!hasForegroundWindow) return InPlaceOutcome::kNoWindow;
  ClipboardEvents& clipboard = services.clipboard;
  services.fields.Clear();
  services.pump.ProcessPendingMessages();
  // The hotkey's own keys may still be held. The application handles its keys in order, so
  // nothing needs to wait for these. A held Shift stays down for the cut: released here, it
  // would reach the application as a lone Shift tap, which switches an input method
  // (fcitx5's default), and the cut presses it anyway.
  for (int key : {kVkPause, kVkControl, kVkInsert, kVkDelete}) {
    services.keys.SendKey(key, false);
  }
  services.pump.ProcessPendingMessages();
  const ModifiersReleased released(services.keys);
  clipboard.Mark();
  Press(services.keys, kVkShift, kVkDelete);  // cut the selection
  if (!clipboard.WaitForNewOwner(kInPlaceWaitMilliseconds)) return InPlaceOutcome::kNotCut;
  services.fields.PasteIntoSumlet();
  services.pump.ProcessPendingMessages();
  const std::string selection = services.fields.SumletText();
  if (selection.empty()) {
    Press(services.keys, kVkControl, kVkV);  // put back what the cut took, from its own copy
    return InPlaceOutcome::kEmpty;
  }
  // The put-back pastes the program's own copy, and the result replaces it only once the
  // application has asked for it: an application answers the clipboard at once but may
  // handle its keys later (an input method hands them on), and would paste the result twice.
  services.fields.KeepClipboard();
  clipboard.WaitUntilOwned(kInPlaceWaitMilliseconds);
  clipboard.Mark();
  Press(services.keys, kVkControl, kVkV);  // put it back: it stays on the clipboard
  clipboard.WaitForRequest(kInPlaceWaitMilliseconds);
  services.fields.SetResultText(EvaluateLine(engine, selection, services.form.ReadForm()));
  services.fields.CopyResult();
  clipboard.WaitUntilOwned(kInPlaceWaitMilliseconds);
  clipboard.Mark();
  Press(services.keys, kVkControl, kVkV);  // type the result behind the selection
  clipboard.WaitForRequest(kInPlaceWaitMilliseconds);
  services.pump.ProcessPendingMessages();
  return InPlaceOutcome::kCalculated;
}

}  // namespace sumlet
