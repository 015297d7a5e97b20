// Starts a program on $DISPLAY and reports the time from its exec to the first map of a
// top-level window, and its resident memory a second later:
//   desktop_map_time PROGRAM [ARGS...]   ->   "map_ms=71.3 rss_kb=86012"
// The map is seen as a MapNotify event on the root window (under a reparenting window
// manager: the frame that holds the new client), so nothing is polled. The program is asked
// to end with SIGTERM afterwards, as a session would.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace sumlet {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kGuard = std::chrono::seconds(30);

long ResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// Waits for the first map of a window that a window manager manages (not an override-redirect
// menu or tooltip); false when none comes within the guard.
bool WaitForMap(xcb_connection_t* connection, Clock::time_point deadline) {
  while (Clock::now() < deadline) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                          !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
      std::free(event);
      if (mapped) return true;
    }
    if (xcb_connection_has_error(connection)) return false;
    pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
    poll(&fd, 1, 100);
  }
  return false;
}

void EndChild(pid_t pid) {
  kill(pid, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < deadline) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

int Run(char** command) {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "desktop_map_time: cannot connect to the X display\n");
    return 2;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  // Checked, so that the selection is in force before the program starts.
  if (xcb_generic_error_t* error = xcb_request_check(
          connection,
          xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask))) {
    std::free(error);
    std::fprintf(stderr, "desktop_map_time: cannot watch the root window\n");
    return 2;
  }

  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("desktop_map_time: fork");
    return 2;
  }
  if (pid == 0) {
    close(xcb_get_file_descriptor(connection));
    execvp(command[0], command);
    std::fprintf(stderr, "desktop_map_time: cannot start %s: %s\n", command[0],
                 std::strerror(errno));
    _exit(127);
  }
  const bool mapped = WaitForMap(connection, start + kGuard);
  const double mapMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  xcb_disconnect(connection);
  if (!mapped) {
    std::fprintf(stderr, "desktop_map_time: %s mapped no window\n", command[0]);
    EndChild(pid);
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long rss = ResidentKilobytes(pid);
  EndChild(pid);
  std::printf("map_ms=%.1f rss_kb=%ld\n", mapMs, rss);
  return 0;
}

}  // namespace
}  // namespace sumlet

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: desktop_map_time PROGRAM [ARGS...]\n");
    return 2;
  }
  return sumlet::Run(argv + 1);
}
