#pragma once

// What the desktop tests and the in-place benchmark read from an X display and ask of its
// window manager, through a connection of their own.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sumlet::testing {

class XClient {
 public:
  XClient() = default;
  ~XClient() {
    if (connection_) xcb_disconnect(connection_);
  }
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  // Connects to `display` (nullptr: $DISPLAY); false when that fails.
  bool Connect(const char* display) {
    connection_ = xcb_connect(display, nullptr);
    if (xcb_connection_has_error(connection_)) return false;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    return true;
  }

  // The top-level client windows whose WM_NAME is exactly `name`; openbox puts clients into
  // frames, so the search goes below the root's children. With `viewable`, only windows on
  // the screen count (Qt names its hidden client leader window after the program, as its
  // message boxes are).
  std::vector<xcb_window_t> FindWindows(const std::string& name, bool viewable = false) {
    std::vector<xcb_window_t> found;
    std::deque<std::pair<xcb_window_t, int>> pending{{root_, 0}};
    while (!pending.empty()) {
      const auto [window, depth] = pending.front();
      pending.pop_front();
      if (window != root_ && Text(window, "WM_NAME") == name && (!viewable || IsViewable(window))) {
        found.push_back(window);
      }
      if (depth == 3) continue;
      auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
      if (!tree) continue;
      const xcb_window_t* children = xcb_query_tree_children(tree);
      for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        pending.emplace_back(children[i], depth + 1);
      }
      std::free(tree);
    }
    return found;
  }

  // The first of FindWindows; 0 when there is none.
  xcb_window_t FindWindow(const std::string& name, bool viewable = false) {
    const std::vector<xcb_window_t> found = FindWindows(name, viewable);
    return found.empty() ? 0 : found.front();
  }

  bool IsViewable(xcb_window_t window) {
    auto* attributes = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return viewable;
  }

  // The window manager's idea of the active client.
  xcb_window_t ActiveWindow() {
    const auto active = Cardinals(root_, "_NET_ACTIVE_WINDOW");
    return active.empty() ? 0 : active[0];
  }

  // A property of 32-bit items (CARDINAL, WINDOW, ATOM, _MOTIF_WM_HINTS...); empty when the
  // window does not have it.
  std::vector<std::uint32_t> Cardinals(xcb_window_t window, const char* property) {
    std::vector<std::uint32_t> values;
    auto* reply = GetProperty(window, property);
    if (reply && reply->format == 32) {
      const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
      values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
  }

  // A text property (STRING or UTF8_STRING) as its bytes.
  std::optional<std::string> Text(xcb_window_t window, const char* property) {
    auto* reply = GetProperty(window, property);
    std::optional<std::string> text;
    if (reply && reply->format == 8) {
      text.emplace(static_cast<const char*>(xcb_get_property_value(reply)),
                   xcb_get_property_value_length(reply));
    }
    std::free(reply);
    return text;
  }

  // Asks the window manager, as a pager would, to activate or to close a window.
  void AskWindowManager(xcb_window_t window, const char* request) {
    xcb_client_message_event_t message = ClientMessage(window, request);
    message.data.data32[0] = 2;
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
  }

  xcb_atom_t Atom(const char* name) {
    const auto found = atoms_.find(name);
    if (found != atoms_.end()) return found->second;
    auto* reply = xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    atoms_.emplace(name, atom);
    return atom;
  }

 protected:
  xcb_client_message_event_t ClientMessage(xcb_window_t window, const char* type) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = Atom(type);
    return message;
  }

  xcb_get_property_reply_t* GetProperty(xcb_window_t window, const char* property) {
    return xcb_get_property_reply(connection_,
                                  xcb_get_property(connection_, 0, window, Atom(property),
                                                   XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
                                  nullptr);
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;

 private:
  std::map<std::string, xcb_atom_t> atoms_;
};

}  // namespace sumlet::testing
