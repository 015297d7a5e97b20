#pragma once

// A private X display (Xvfb) with a window manager (openbox), and what the desktop tests
// read from it through their own X connection.

#include <poll.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "desktop_tests/child_process.h"
#include "desktop_tests/x_client.h"

namespace sumlet::testing {

class XSession : public XClient {
 public:
  // Starts Xvfb on a display number it chooses itself and openbox on it; their output goes to
  // files in `logs`. `env` is the environment of every program started on the display,
  // without DISPLAY.
  XSession(const std::filesystem::path& logs, std::vector<std::string> env) : env_(std::move(env)) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      problem_ = "pipe: " + std::string(std::strerror(errno));
      return;
    }
    xvfb_ = ChildProcess(
        {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
        env_, logs / "xvfb.log", fds[1]);
    close(fds[1]);
    const std::string number = ReadDisplayNumber(fds[0]);
    close(fds[0]);
    if (number.empty()) {
      problem_ = "Xvfb did not report a display: " + ReadFile(logs / "xvfb.log");
      return;
    }
    display_ = ":" + number;
    env_.push_back("DISPLAY=" + display_);

    if (!Connect(display_.c_str())) {
      problem_ = "cannot connect to Xvfb on " + display_;
      return;
    }
    // Clients answer the pings of Sync by sending them to the root window's listeners.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);

    openbox_ = ChildProcess({"openbox", "--sm-disable"}, env_, logs / "openbox.log");
    if (!WaitUntil([this] { return !Cardinals(root_, "_NET_SUPPORTING_WM_CHECK").empty(); }) ||
        !WaitUntilOpenboxFrames()) {
      problem_ = "openbox did not take over the display: " + ReadFile(logs / "openbox.log");
      return;
    }
    ready_ = true;
  }

  ~XSession() {
    openbox_.End();
    xvfb_.End();
  }

  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  bool Ready() const { return ready_; }
  const std::string& Problem() const { return problem_; }
  const std::string& Display() const { return display_; }
  // The environment for programs on this display.
  const std::vector<std::string>& Env() const { return env_; }

  // Width and height of the window.
  std::pair<int, int> Size(xcb_window_t window) {
    auto* geometry =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    std::pair<int, int> size = geometry ? std::pair<int, int>{geometry->width, geometry->height}
                                        : std::pair<int, int>{0, 0};
    std::free(geometry);
    return size;
  }

  // An ATOM list property as the atoms' names.
  std::vector<std::string> AtomNames(xcb_window_t window, const char* property) {
    std::vector<std::string> names;
    for (const std::uint32_t atom : Cardinals(window, property)) {
      auto* reply =
          xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr);
      if (reply) {
        names.emplace_back(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
      }
      std::free(reply);
    }
    return names;
  }

  // Pings the client (_NET_WM_PING) and waits for its answer. The client handles X events in
  // order, so when the answer comes, the keys and clicks sent before have been handled too,
  // and the requests the client made before have reached the server.
  bool Sync(xcb_window_t window) {
    const std::uint32_t token = ++pings_;
    xcb_client_message_event_t ping = ClientMessage(window, "WM_PROTOCOLS");
    ping.data.data32[0] = Atom("_NET_WM_PING");
    ping.data.data32[1] = token;
    ping.data.data32[2] = window;
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&ping));
    return WaitForEvent([&](const xcb_generic_event_t& event) {
      if ((event.response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
      const auto& pong = reinterpret_cast<const xcb_client_message_event_t&>(event);
      return pong.window == root_ && pong.type == Atom("WM_PROTOCOLS") &&
             pong.data.data32[0] == Atom("_NET_WM_PING") && pong.data.data32[1] == token;
    });
  }

  // Makes this connection the notification area (system tray) of screen 0: programs see a
  // tray; their icons are asked to dock and simply stay undocked.
  void OwnSystemTray() {
    const xcb_window_t tray = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, tray, root_, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(connection_, tray, Atom("_NET_SYSTEM_TRAY_S0"), XCB_CURRENT_TIME);
    xcb_flush(connection_);
  }

  // Waits until the window manager has handled everything that reached it before: it answers
  // a frame extents request for a window of ours only when it gets there.
  bool SyncWindowManager() {
    if (probe_ == 0) {
      probe_ = xcb_generate_id(connection_);
      const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
      xcb_create_window(connection_, XCB_COPY_FROM_PARENT, probe_, root_, 0, 0, 1, 1, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                        &mask);
    }
    const xcb_client_message_event_t request = ClientMessage(probe_, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&request));
    return WaitForEvent([&](const xcb_generic_event_t& event) {
      if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
      const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(event);
      return change.window == probe_ && change.atom == Atom("_NET_FRAME_EXTENTS");
    });
  }

 private:
  // openbox names itself on the root window before it has started, and a window mapped in
  // between is never managed and never shown (a program started at once, on a busy machine):
  // a window of ours is mapped again until openbox has put it into a frame.
  bool WaitUntilOpenboxFrames() {
    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    bool framed = false;
    for (int attempt = 0; attempt < 100 && !framed; ++attempt) {
      xcb_map_window(connection_, window);
      xcb_flush(connection_);
      framed = WaitUntil(
          [&] {
            auto* tree =
                xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
            const bool inFrame = tree && tree->parent != root_;
            std::free(tree);
            return inFrame;
          },
          100ms);
    }
    xcb_destroy_window(connection_, window);
    xcb_flush(connection_);
    return framed;
  }

  // Flushes what was sent and reads events until one matches; other events are dropped.
  template <typename Match>
  bool WaitForEvent(const Match& match) {
    xcb_flush(connection_);
    const auto deadline = std::chrono::steady_clock::now() + kGuard;
    while (std::chrono::steady_clock::now() < deadline) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const bool matched = match(*event);
        std::free(event);
        if (matched) return true;
      }
      if (xcb_connection_has_error(connection_)) return false;
      pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
      poll(&fd, 1, 50);
    }
    return false;
  }

  // Xvfb writes the number it chose, then a newline, to the descriptor of -displayfd.
  static std::string ReadDisplayNumber(int fd) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + kGuard;
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{fd, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      char chunk[32];
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n <= 0) break;  // Xvfb ended without a display
      text.append(chunk, static_cast<std::size_t>(n));
    }
    const std::size_t end = text.find('\n');
    if (end == std::string::npos || end == 0) return {};
    return text.substr(0, end);
  }

  std::vector<std::string> env_;
  ChildProcess xvfb_;
  ChildProcess openbox_;
  xcb_window_t probe_ = 0;
  std::uint32_t pings_ = 0;
  std::string display_;
  std::string problem_;
  bool ready_ = false;
};

}  // namespace sumlet::testing
