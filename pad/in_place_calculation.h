#pragma once

#include <string>

#include "engine/maths_parser.h"
#include "pad/pad_services.h"

namespace sumlet {

// Virtual-key codes of the keys the in-place calculation presses.
inline constexpr int kVkShift = 0x10;
inline constexpr int kVkControl = 0x11;
inline constexpr int kVkPause = 0x13;
inline constexpr int kVkInsert = 0x2D;
inline constexpr int kVkDelete = 0x2E;
inline constexpr int kVkV = 0x56;

// Synthetic key events, delivered to whatever has the keyboard focus.
class KeyInjector {
 public:
  virtual ~KeyInjector() = default;
  virtual void SendKey(int virtualKey, bool down) = 0;
};

// How long the in-place calculation waits for one clipboard event: long enough for a slow
// application. After it the sequence goes on as if the event had come.
inline constexpr int kInPlaceWaitMilliseconds = 1000;

// The clipboard events the in-place calculation waits for between its steps, so that it
// waits exactly as long as the foreground application needs. Each wait handles pending
// messages while it waits and returns false when `limitMilliseconds` pass first.
class ClipboardEvents {
 public:
  virtual ~ClipboardEvents() = default;
  // Forgets what has happened so far: the waits look only at what comes after.
  virtual void Mark() = 0;
  // Another client has taken the clipboard since the mark (the application's cut).
  virtual bool WaitForNewOwner(int limitMilliseconds) = 0;
  // The program's own last copy is the clipboard's content.
  virtual bool WaitUntilOwned(int limitMilliseconds) = 0;
  // Another client has asked for the program's clipboard content since the mark (the
  // application's paste).
  virtual bool WaitForRequest(int limitMilliseconds) = 0;
};

// The two hidden one-line fields the calculation passes its texts through.
class InPlaceFields {
 public:
  virtual ~InPlaceFields() = default;
  virtual void Clear() = 0;            // both fields
  virtual void PasteIntoSumlet() = 0;  // from the clipboard, at the caret
  virtual std::string SumletText() const = 0;
  virtual void SetResultText(const std::string& text) = 0;
  virtual void CopyResult() = 0;  // select all, copy to the clipboard
  // Takes the clipboard with a copy of what it holds, in every form it is offered in, so
  // that the next paste asks the program for it.
  virtual void KeepClipboard() = 0;
};

struct InPlaceServices {
  KeyInjector& keys;
  MessagePump& pump;
  ClipboardEvents& clipboard;
  InPlaceFields& fields;
  FormSource& form;
};

// How an in-place calculation ended, when no error of the evaluation ended it.
enum class InPlaceOutcome {
  kNoWindow,    // no foreground window: nothing was sent
  kNotCut,      // the cut did not take the clipboard: nothing was put back or typed
  kEmpty,       // the clipboard held no text
  kCalculated,  // the result line was typed behind the selection
};

// Calculates the selection of the foreground application in place: cut it and put it
// back (so that it is on the clipboard), evaluate it, and paste the result line behind
// it. Errors of the evaluation reach the caller; nothing is typed then. Does nothing when
// `hasForegroundWindow` is false. Between the steps it waits for the clipboard events the
// step causes, never for a fixed time. A cut that does not take the clipboard (nothing
// selected, or an input method's composition that keeps the keys) ends it before anything
// is typed: the clipboard's old text would be calculated in the selection's place.
InPlaceOutcome RunInPlaceCalculation(TMathsParser& engine, InPlaceServices services,
                                     bool hasForegroundWindow);

}  // namespace sumlet
