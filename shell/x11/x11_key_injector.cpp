/*
 * Sends key presses and releases through XTest. The constructor loads the keyboard mapping once;
 * SendKey turns a virtual key into a keysym, then into a keycode from that mapping. Without a
 * connection no mapping is loaded and SendKey does nothing.
 */
#include "shell/x11/x11_key_injector.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <QGuiApplication>
#include <cstdlib>

#include "shell/common/virtual_keys.h"
#include "shell/x11/qt_connection.h"

namespace sumlet {
namespace {}  // namespace

// The keyboard mapping, read once: the keycodes do not change while the program runs.
struct X11KeyInjector::Symbols {
  explicit Symbols(xcb_connection_t* connection) : table(xcb_key_symbols_alloc(connection)) {}
  ~Symbols() {
    if (table) xcb_key_symbols_free(table);
  }
  xcb_key_symbols_t* table;
};

X11KeyInjector::X11KeyInjector(xcb_connection_t* connection)
    : connection_(connection ? connection : QtXcbConnection()) {
  if (connection_) symbols_ = std::make_unique<Symbols>(connection_);
}

// Defined here because unique_ptr needs the complete Symbols type to delete it.
X11KeyInjector::~X11KeyInjector() = default;

bool X11KeyInjector::Available() {
  xcb_connection_t* connection = QtXcbConnection();
  if (connection == nullptr) return false;
  // xcb owns this cached reply, so it must not be freed.
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_test_id);
  return extension && extension->present;
}

void X11KeyInjector::SendKey(int virtualKey, bool down) {
  if (!symbols_ || !symbols_->table) return;
  const std::uint32_t keysym = KeysymForVirtualKey(virtualKey);
  if (keysym == 0) return;
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_->table, keysym);
  // The list ends with 0, so an empty one also gives 0.
  const xcb_keycode_t code = codes ? codes[0] : 0;
  std::free(codes);
  if (code == 0) return;
  xcb_test_fake_input(connection_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME,
                      XCB_NONE, 0, 0, 0);
  // xcb buffers requests; without the flush the event could wait unsent.
  xcb_flush(connection_);
}

}  // namespace sumlet
