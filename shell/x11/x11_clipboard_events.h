#pragma once

// The clipboard events of the in-place calculation on an X display: a new owner of the
// CLIPBOARD selection (XFixes selection notify), the program's own ownership, and another
// client asking the program for the clipboard's content (SelectionRequest). Read through
// Qt's native event filter, so Qt's own clipboard handling sees every event as before.

#include <QAbstractNativeEventFilter>
#include <cstdint>

#include "pad/in_place_calculation.h"
#include "shell/common/nested_wait.h"

struct xcb_connection_t;

namespace sumlet {

class X11ClipboardEvents : public ClipboardEvents, public QAbstractNativeEventFilter {
 public:
  X11ClipboardEvents();
  ~X11ClipboardEvents() override;

  X11ClipboardEvents(const X11ClipboardEvents&) = delete;
  X11ClipboardEvents& operator=(const X11ClipboardEvents&) = delete;

  // True when the application runs on the xcb platform and the server has XFixes.
  static bool Available();

  void Mark() override;
  bool WaitForNewOwner(int limitMilliseconds) override;
  bool WaitUntilOwned(int limitMilliseconds) override;
  bool WaitForRequest(int limitMilliseconds) override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  bool Ours(std::uint32_t window) const;
  // The client part of a resource id: the same for every window of one client.
  std::uint32_t Client(std::uint32_t window) const;
  bool OwnerIsOurs();

  xcb_connection_t* connection_ = nullptr;
  std::uint32_t clipboard_ = 0;  // the CLIPBOARD atom
  std::uint32_t targets_ = 0;    // TARGETS and TIMESTAMP, which ask for no content
  std::uint32_t timestamp_ = 0;
  std::uint32_t requester_ = 0;       // the client of the active window at the mark
  std::uint8_t selectionNotify_ = 0;  // the XFixes selection notify event code
  int newOwners_ = 0;
  int requests_ = 0;
  bool owned_ = false;
  NestedWait wait_;
};

}  // namespace sumlet
