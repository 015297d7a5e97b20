#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/calc_cli.h"
#include "app/engine_cli.h"
#include "app/serial_cli.h"
#include "instance/instance_socket.h"

namespace {

// The desktop program lives in an executable of its own beside this one, so that the
// command lines never load the GUI libraries.
int StartDesktop(char** argv) {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  // An X display, a Wayland one, or a platform the user chose.
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("QT_QPA_PLATFORM")) {
    std::cerr << "sumlet: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY "
                 "is set); `sumlet calc` calculates without one\n";
    return 1;
  }
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    std::cerr << "sumlet: cannot find the program's folder\n";
    return 1;
  }
  std::string path(self, static_cast<std::size_t>(length));
  path = path.substr(0, path.rfind('/') + 1) + "sumlet-desktop";
  argv[0] = path.data();
  execv(path.c_str(), argv);
  std::cerr << "sumlet: cannot start " << path << ": " << std::strerror(errno) << '\n';
  return 1;
}

constexpr std::string_view kDesktopUsage =
    "The desktop program:\n"
    "  sumlet\n"
    "      Starts the window; when a copy already runs, shows that one and ends with 1.\n"
    "  sumlet --toggle\n"
    "      Hides the running copy's window when it is shown, else shows and activates it\n"
    "      (what the Pause hotkey does), for a desktop's own keyboard shortcut. Starts the\n"
    "      program when no copy runs.\n";

// Asks the running copy to show or hide its window; with none running, starting the
// program is the "show".
int Toggle(char** argv) {
  if (sumlet::SendInstanceRequest(sumlet::LocalSocketPath(sumlet::InstanceServerName()),
                                  sumlet::kToggleRequest)) {
    return 0;
  }
  argv[1] = nullptr;
  return StartDesktop(argv);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return StartDesktop(argv);
  if (args.size() == 1 && args[0] == "--toggle") return Toggle(argv);
  if (args[0] == "calc") {
    return sumlet::runCalcCli({args.begin() + 1, args.end()}, 0, std::cout, std::cerr);
  }
  if (args[0] == "serial") {
    return sumlet::runSerialCli({args.begin() + 1, args.end()}, std::cout, std::cerr);
  }
  const int status = sumlet::runEngineCli(args, std::cin, std::cout, std::cerr);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << '\n'
              << sumlet::calcCliUsage() << '\n'
              << sumlet::serialCliUsage() << '\n'
              << kDesktopUsage;
  }
  return status;
}
