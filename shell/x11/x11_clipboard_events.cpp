/*
 * Counts clipboard events that pass through Qt's native event filter and lets a caller block until
 * the one it needs has come. Mark zeroes the counts, so it belongs before the keystroke or copy
 * whose effect is awaited. nativeEventFilter then raises the counts and wakes wait_, and each wait
 * tests its own count or flag under a time limit. Without an X connection the waits return false
 * at once.
 */
#include "shell/x11/x11_clipboard_events.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

#include "shell/x11/qt_connection.h"
#include "shell/x11/x11_window_state.h"

namespace sumlet {
namespace {

const xcb_query_extension_reply_t* XFixes(xcb_connection_t* connection) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_xfixes_id);
  // The reply belongs to xcb's cache, so it is not freed. It also exists for an extension the
  // server lacks, hence the test of `present`.
  return extension && extension->present ? extension : nullptr;
}

}  // namespace

X11ClipboardEvents::X11ClipboardEvents() : connection_(QtXcbConnection()) {
  const xcb_query_extension_reply_t* xfixes = connection_ ? XFixes(connection_) : nullptr;
  if (xfixes == nullptr) return;
  // The server assigns extension event codes at run time, so the code is an offset from
  // first_event.
  selectionNotify_ = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
  // XFixes expects a client to announce its version before other requests; the answer itself is
  // not used.
  std::free(xcb_xfixes_query_version_reply(
      connection_, xcb_xfixes_query_version(connection_, XCB_XFIXES_MAJOR_VERSION, 0), nullptr));
  const auto intern = [this](const char* name) {
    auto* atom = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
    const std::uint32_t value = atom ? atom->atom : std::uint32_t{XCB_ATOM_NONE};
    std::free(atom);
    return value;
  };
  clipboard_ = intern("CLIPBOARD");
  targets_ = intern("TARGETS");
  timestamp_ = intern("TIMESTAMP");
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  xcb_xfixes_select_selection_input(connection_, root, clipboard_,
                                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
  xcb_flush(connection_);
  QCoreApplication::instance()->installNativeEventFilter(this);
}

X11ClipboardEvents::~X11ClipboardEvents() {
  // The application object may already be gone when this is destroyed.
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11ClipboardEvents::Available() {
  xcb_connection_t* connection = QtXcbConnection();
  return connection && XFixes(connection);
}

void X11ClipboardEvents::Mark() {
  newOwners_ = 0;
  requests_ = 0;
  // Only the application in front pastes: another client reading the clipboard (an input
  // method's clipboard history) is no paste.
  const std::uint32_t active = connection_ ? ActiveX11Window() : 0;
  // With no active window known, requester_ stays 0 and a request from any other client counts.
  requester_ = active != XCB_WINDOW_NONE ? Client(active) : 0;
}

bool X11ClipboardEvents::WaitForNewOwner(int limitMilliseconds) {
  return connection_ && wait_.Until([this] { return newOwners_ > 0; }, limitMilliseconds);
}

bool X11ClipboardEvents::WaitUntilOwned(int limitMilliseconds) {
  // Qt sets the owner before its copy returns; the server's word settles it.
  owned_ = OwnerIsOurs();
  return connection_ && wait_.Until([this] { return owned_; }, limitMilliseconds);
}

bool X11ClipboardEvents::WaitForRequest(int limitMilliseconds) {
  return connection_ && wait_.Until([this] { return requests_ > 0; }, limitMilliseconds);
}

bool X11ClipboardEvents::Ours(std::uint32_t window) const {
  // A client's ids share its base bits. With base 0x600000 and mask 0x1fffff, window 0x600007
  // reduces to 0x600000 and is ours.
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  return window != XCB_NONE && (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

std::uint32_t X11ClipboardEvents::Client(std::uint32_t window) const {
  return window & ~xcb_get_setup(connection_)->resource_id_mask;
}

bool X11ClipboardEvents::OwnerIsOurs() {
  if (connection_ == nullptr) return false;
  auto* reply = xcb_get_selection_owner_reply(
      connection_, xcb_get_selection_owner(connection_, clipboard_), nullptr);
  const bool ours = reply && Ours(reply->owner);
  std::free(reply);
  return ours;
}

bool X11ClipboardEvents::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit only marks events sent by another client, so it is masked off before comparing.
  const std::uint8_t type = event->response_type & 0x7f;
  if (type == selectionNotify_) {
    const auto* notify = static_cast<const xcb_xfixes_selection_notify_event_t*>(message);
    if (notify->selection != clipboard_) return false;
    owned_ = Ours(notify->owner);
    // A selection left without an owner clears owned_ but is no new copy, so it is not counted.
    if (notify->owner != XCB_NONE && !owned_) ++newOwners_;
  } else if (type == XCB_SELECTION_REQUEST) {
    const auto* request = static_cast<const xcb_selection_request_event_t*>(message);
    if (request->selection != clipboard_ || Ours(request->requestor)) return false;
    // A paste asks for the formats first, then for the content: the content counts.
    if (request->target == targets_ || request->target == timestamp_) return false;
    // Clients are compared, not windows: a program may request through a window other than its
    // active one.
    if (requester_ != 0 && Client(request->requestor) != requester_) return false;
    ++requests_;
  } else {
    // Unrelated events leave before Wake, since they change no wait's condition.
    return false;
  }
  wait_.Wake();
  return false;  // Qt's clipboard needs the event too
}

}  // namespace sumlet
