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

}  // namespace

void RunInPlaceCalculation(TMathsParser& engine, InPlaceServices services,
                           bool hasForegroundWindow) {
  if (!hasForegroundWindow) return;
  ClipboardEvents& clipboard = services.clipboard;
  services.fields.Clear();
  services.pump.ProcessPendingMessages();
  // The hotkey's own keys may still be held. The application handles its keys in order, so
  // nothing needs to wait for these.
  for (int key : {kVkPause, kVkShift, kVkControl, kVkInsert, kVkDelete}) {
    services.keys.SendKey(key, false);
  }
  services.pump.ProcessPendingMessages();
  clipboard.Mark();
  Press(services.keys, kVkShift, kVkDelete);  // cut the selection
  clipboard.WaitForNewOwner(kInPlaceWaitMilliseconds);
  Press(services.keys, kVkControl, kVkV);  // and put it back: it stays on the clipboard
  // Reading the clipboard asks the application, which answers only after it has handled the
  // keys sent before: the put-back is done when the text arrives.
  services.fields.PasteIntoSumlet();
  services.pump.ProcessPendingMessages();
  const std::string selection = services.fields.SumletText();
  if (selection.empty()) return;
  services.fields.SetResultText(EvaluateLine(engine, selection, services.form.ReadForm()));
  services.fields.CopyResult();
  clipboard.WaitUntilOwned(kInPlaceWaitMilliseconds);
  clipboard.Mark();
  Press(services.keys, kVkControl, kVkV);  // type the result behind the selection
  clipboard.WaitForRequest(kInPlaceWaitMilliseconds);
  services.pump.ProcessPendingMessages();
}

}  // namespace sumlet
