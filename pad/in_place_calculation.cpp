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
  Press(services.keys, kVkControl, kVkV);  // and put it back: it stays on the clipboard
  // Reading the clipboard asks the application, which answers only after it has handled the
  // keys sent before: the put-back is done when the text arrives.
  services.fields.PasteIntoSumlet();
  services.pump.ProcessPendingMessages();
  const std::string selection = services.fields.SumletText();
  if (selection.empty()) return InPlaceOutcome::kEmpty;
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
