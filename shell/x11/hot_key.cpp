/*
 * Turns shortcut values into key grabs on the X root window and runs a handler when a grabbed key
 * is pressed. AddHotKey records in grabs_ each combination the server granted; the native event
 * filter compares key presses with that list and passes a match through HotKeyPressed to DoHotKey
 * and OnHotKey. Locks are left out of the recorded modifiers, so grabbing and ungrabbing repeat
 * each request for the lock states.
 */
#include "shell/x11/hot_key.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>

#include "base/errors.h"
#include "shell/common/virtual_keys.h"
#include "shell/x11/qt_connection.h"

namespace sumlet {
namespace {

// Modifiers a hotkey must ignore: whatever the lock keys' state, the key still counts.
constexpr std::uint16_t kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                        XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// Must cover the same bits as kLockMasks: a lock grabbed but not ignored here would deliver
// presses that match no entry of grabs_.
constexpr std::uint16_t kIgnoredMask = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;
constexpr std::uint16_t kModifierBits = 0xFF;  // the rest of a key event's state is buttons

// Gives the first keycode that produces the keysym, or 0 when the keyboard has none. The array
// from xcb is the caller's to free, and free accepts the null of a missing key.
std::uint8_t KeycodeFor(xcb_connection_t* connection, std::uint32_t keysym) {
  std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
      xcb_key_symbols_alloc(connection), &xcb_key_symbols_free);
  if (!symbols) return 0;
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols.get(), keysym);
  const std::uint8_t code = codes ? codes[0] : 0;
  std::free(codes);
  return code;
}

}  // namespace

THookHotKey::THookHotKey(QWidget* owner) : QObject(owner), owner_(owner) {
  BringOwnerToFront = [this] {
    if (owner_ == nullptr) return;
    QWidget* window = owner_->window();
    window->raise();
    window->activateWindow();
  };
  QCoreApplication::instance()->installNativeEventFilter(this);
}

// The filter goes first so that no event reaches a half-destroyed object; the application may
// already be gone, hence the check.
THookHotKey::~THookHotKey() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
  for (const Grab& grab : grabs_) Ungrab(grab);
}

bool THookHotKey::Available() {
  return QtXcbConnection() != nullptr;
}

bool THookHotKey::AddHotKey(int id, std::uint16_t key) {
  // The old grab is released before the new one is tried, so a failed call leaves `id` without a
  // hotkey.
  RemoveHotKey(id);
  xcb_connection_t* connection = Available() ? QtXcbConnection() : nullptr;
  if (connection == nullptr) return false;
  const SplitShortCut split = ShortCutToKey(key);
  const std::uint32_t keysym = KeysymForVirtualKey(split.virtualKey);
  const std::uint8_t keycode = keysym ? KeycodeFor(connection, keysym) : 0;
  if (keycode == 0) return false;
  // For example 0x6041 (Ctrl+Shift+A) gives modifiers 0x05; with the lock masks 0, 0x02, 0x10 and
  // 0x12 the grabs below are for 0x05, 0x07, 0x15 and 0x17.
  std::uint16_t modifiers = 0;
  if (split.shift) modifiers |= XCB_MOD_MASK_SHIFT;
  if (split.ctrl) modifiers |= XCB_MOD_MASK_CONTROL;
  if (split.alt) modifiers |= XCB_MOD_MASK_1;

  // Not owner events: the press goes to the root window even when a window of ours has the
  // focus, so the key never reaches the pad as well.
  const xcb_window_t root = RootWindow(connection);
  // All requests are sent before the first answer is awaited, which saves a round trip for each
  // grab.
  xcb_void_cookie_t cookies[std::size(kLockMasks)];
  for (std::size_t i = 0; i < std::size(kLockMasks); ++i) {
    cookies[i] = xcb_grab_key_checked(connection, 0, root, modifiers | kLockMasks[i], keycode,
                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  }
  bool granted = true;
  // Goes on after a refusal, since each checked request has its own possible error to collect and
  // free.
  for (const xcb_void_cookie_t cookie : cookies) {
    if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
      granted = false;
      std::free(error);
    }
  }
  const Grab grab{id, keycode, modifiers};
  // All or nothing: one refused lock state gives up the others too, or the key would work only
  // with some lock states.
  if (!granted) {
    // Ungrabbing a combination another client holds leaves that client's grab alone.
    Ungrab(grab);
    return false;
  }
  grabs_.push_back(grab);
  return true;
}

bool THookHotKey::RemoveHotKey(int id) {
  const auto found =
      std::find_if(grabs_.begin(), grabs_.end(), [id](const Grab& grab) { return grab.id == id; });
  if (found == grabs_.end()) return false;
  Ungrab(*found);
  grabs_.erase(found);
  return true;
}

void THookHotKey::Ungrab(const Grab& grab) {
  xcb_connection_t* connection = QtXcbConnection();
  if (connection == nullptr) return;
  const xcb_window_t root = RootWindow(connection);
  for (const std::uint16_t lock : kLockMasks) {
    xcb_ungrab_key(connection, grab.keycode, root, grab.modifiers | lock);
  }
  // Ungrab requests have no reply to wait for, so without the flush they could sit in the output
  // buffer.
  xcb_flush(connection);
}

void THookHotKey::DoHotKey(int index) {
  // Without a handler the window is not raised either.
  if (!OnHotKey) return;
  // The window comes forward before the handler runs, so the handler already finds it raised.
  if (activate_ && BringOwnerToFront) BringOwnerToFront();
  OnHotKey(this, index);
}

void THookHotKey::HotKeyPressed(int index) {
  // An error must not unwind through Qt's event loop.
  std::string message;
  try {
    DoHotKey(index);
    return;
  } catch (const Exception& error) {
    message = error.Message();
  } catch (const std::exception& error) {
    message = error.what();
  }
  if (OnError) {
    OnError(message);
  } else {
    std::cerr << "sumlet: " << message << '\n';
  }
}

// Returning true keeps a matched press from Qt; everything else, key releases included, passes on
// unchanged.
bool THookHotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (grabs_.empty() || eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit only marks events sent by another client, so it is masked off before the
  // comparison.
  if ((event->response_type & 0x7F) != XCB_KEY_PRESS) return false;
  const auto* press = static_cast<const xcb_key_press_event_t*>(message);
  // With Num Lock on, Ctrl+Shift arrives as 0x15 and becomes 0x05, the form stored in grabs_.
  const std::uint16_t modifiers = press->state & kModifierBits & ~kIgnoredMask;
  for (const Grab& grab : grabs_) {
    if (grab.keycode == press->detail && grab.modifiers == modifiers) {
      HotKeyPressed(grab.id);
      // Leaves at once because the handler may add or remove hotkeys, which would invalidate
      // `grab` and the loop's iterators.
      return true;
    }
  }
  return false;
}

}  // namespace sumlet
