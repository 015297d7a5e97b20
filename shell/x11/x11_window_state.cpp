/*
 * Talks to the X window manager through root window messages and window properties, and reads back
 * what it has done. Nothing is kept between calls: each fetches Qt's connection and looks its
 * atoms up again, at the cost of server round trips. Off X11 nothing is sent, and each query falls
 * back to an answer of its own, which differs between them.
 */
#include "shell/x11/x11_window_state.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstring>
#include <optional>

#include "shell/x11/qt_connection.h"

namespace sumlet {
namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  free(reply);
  return atom;
}

}  // namespace

void KeepOffTaskbar(QWidget* window) {
  xcb_connection_t* connection = QtXcbConnection();
  if (connection == nullptr) return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  // The window manager's protocol for the state of a mapped window: a client message to the
  // root window, "add" with two states.
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  message.type = Atom(connection, "_NET_WM_STATE");
  message.data.data32[0] = 1;  // add
  message.data.data32[1] = Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
  message.data.data32[2] = Atom(connection, "_NET_WM_STATE_SKIP_PAGER");
  message.data.data32[3] = 1;  // from an application
  // The manager listens on the root window with these masks; with an empty mask the event would go
  // to the root's creator instead.
  xcb_send_event(connection, 0, RootWindow(connection),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  // xcb buffers requests, and no reply is awaited here that would push this one out.
  xcb_flush(connection);
}

namespace {

// The window manager's _NET_ACTIVE_WINDOW; nothing where there is none to read.
std::optional<xcb_window_t> ActiveWindow() {
  xcb_connection_t* connection = QtXcbConnection();
  if (connection == nullptr) return std::nullopt;
  const xcb_atom_t active = Atom(connection, "_NET_ACTIVE_WINDOW");
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, RootWindow(connection), active, XCB_ATOM_WINDOW, 0, 1),
      nullptr);
  std::optional<xcb_window_t> window;
  // A missing property still yields a reply, with type none and no value; the length is in bytes,
  // so 4 is one window id.
  if (reply != nullptr && reply->type == XCB_ATOM_WINDOW &&
      xcb_get_property_value_length(reply) >= 4) {
    window = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
  }
  free(reply);
  return window;
}

}  // namespace

unsigned ActiveX11Window() {
  return ActiveWindow().value_or(XCB_WINDOW_NONE);
}

bool HasActiveWindow() {
  return ActiveWindow().value_or(1) != XCB_WINDOW_NONE;
}

bool X11WindowActive() {
  // Here an unreadable property means false, the opposite of HasActiveWindow.
  const xcb_window_t window = ActiveWindow().value_or(XCB_WINDOW_NONE);
  if (window == XCB_WINDOW_NONE) return false;
  xcb_connection_t* connection = QtXcbConnection();
  xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
      connection, xcb_get_window_attributes(connection, window), nullptr);
  // Viewable requires the ancestors to be mapped too. The reply is null if the window has vanished
  // since the property was read.
  const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  free(attributes);
  return viewable;
}

std::optional<HonouredPlacement> ReadHonouredPlacement(QWidget* window, QPoint asked) {
  xcb_connection_t* connection = QtXcbConnection();
  if (connection == nullptr || window == nullptr) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(window->winId());
  HonouredPlacement placement;
  // Translating the window's own corner to the root gives its place on screen even when the
  // manager has put it inside a frame.
  xcb_translate_coordinates_reply_t* corner = xcb_translate_coordinates_reply(
      connection, xcb_translate_coordinates(connection, id, RootWindow(connection), 0, 0), nullptr);
  if (corner == nullptr) return std::nullopt;
  // One pixel of difference counts as not honoured: asked (100, 100) and found (100, 124) gives
  // false.
  placement.position = corner->dst_x == asked.x() && corner->dst_y == asked.y();
  free(corner);
  // A manager that keeps the window above says so in the window's state; one that does not
  // (sway's) rewrites the state without it.
  const xcb_atom_t above = Atom(connection, "_NET_WM_STATE_ABOVE");
  xcb_get_property_reply_t* state = xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, id, Atom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64),
      nullptr);
  // Stays false when the property cannot be read; WindowPlacementCheck heeds it only for a window
  // that asked to stay on top.
  placement.above = false;
  if (state != nullptr && state->format == 32) {
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(state));
    // The length is in bytes and an atom takes four, so 12 bytes are three states.
    for (int i = 0; i < xcb_get_property_value_length(state) / 4; ++i) {
      if (atoms[i] == above) placement.above = true;
    }
  }
  free(state);
  return placement;
}

}  // namespace sumlet
