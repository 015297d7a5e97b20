#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/calc_cli.h"
#include "app/cli_support.h"
#include "app/engine_cli.h"
#include "app/serial_cli.h"
#include "app/window_options.h"
#include "instance/instance_socket.h"
#include "sumlet/app_info.h"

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
  // Beside this program in the build tree; in libexec once installed.
  const std::string self_path(self, static_cast<std::size_t>(length));
  const std::string folder = self_path.substr(0, self_path.rfind('/') + 1);
  const std::string candidates[] = {folder + "sumlet-desktop",
                                    folder + SUMLET_DESKTOP_FROM_BIN "/sumlet-desktop"};
  for (const std::string& path : candidates) {
    if (access(path.c_str(), X_OK) != 0) continue;
    argv[0] = const_cast<char*>(path.c_str());
    execv(path.c_str(), argv);
    std::cerr << "sumlet: cannot start " << path << ": " << std::strerror(errno) << '\n';
    return 1;
  }
  // Distributions ship the window in a package of its own, so that the command lines need
  // no GUI library.
  std::cerr << "sumlet: the window program is not installed; install the package "
               "sumlet-desktop (`sumlet calc` calculates without it). Looked for it at "
            << candidates[0] << " and " << candidates[1] << '\n';
  return 1;
}

// The first line of --help, for someone who has never met the program.
constexpr std::string_view kIntroduction =
    "SUMLET, a calculator on text; `sumlet` without arguments opens its window.\n";

constexpr std::string_view kDesktopUsage =
    "The desktop program:\n"
    "  sumlet\n"
    "      Starts the window; when a copy already runs, shows that one and ends with 1.\n"
    "  sumlet --lang ja|en\n"
    "      Starts the window in Japanese or English for this run, whatever the locale and\n"
    "      the settings' Language say.\n"
    "  sumlet --version\n"
    "      Prints the program's version.\n"
    "  sumlet --toggle\n"
    "      Hides the running copy's window when it is shown, else shows and activates it\n"
    "      (what the Pause hotkey does), for a desktop's own keyboard shortcut. Starts the\n"
    "      program when no copy runs.\n";

// Asks the running copy to show or hide its window; with none running, starting the
// program is the "show".
int Toggle(char** argv) {
  const std::string directory = sumlet::InstanceDirectory();
  switch (sumlet::SendInstanceRequest(
      directory, sumlet::kToggleRequest,
      std::chrono::steady_clock::now() + sumlet::kInstanceRequestTimeout)) {
    case sumlet::InstanceReply::kTaken:
      return 0;
    case sumlet::InstanceReply::kNoAnswer:
      // A start would only wait for the same copy and then refuse to run beside it.
      std::cerr << "sumlet: " << sumlet::InstanceSocketPath(directory)
                << ": the running copy does not answer within "
                << std::chrono::duration_cast<std::chrono::seconds>(sumlet::kInstanceRequestTimeout)
                       .count()
                << " seconds; it may be stopped or hung\n";
      return 1;
    case sumlet::InstanceReply::kNoCopy:
      break;
  }
  argv[1] = nullptr;
  return StartDesktop(argv);
}

}  // namespace

int main(int argc, char** argv) {
  sumlet::GuardStandardStreams();
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (sumlet::IsWindowCommandLine(args)) return StartDesktop(argv);
  if (args.size() == 1 && args[0] == "--toggle") return Toggle(argv);
  sumlet::CliOutput out(STDOUT_FILENO);
  if (args.size() == 1 && args[0] == "--version") {
    return sumlet::RunCommand(out, std::cerr, "", [&out] {
      out << "sumlet " << sumlet::kVersion << '\n';
      return sumlet::kCliOk;
    });
  }
  if (args[0] == "serial") {
    return sumlet::RunSerialCli({args.begin() + 1, args.end()}, STDIN_FILENO, out, std::cerr);
  }
  if (args[0] == "calc") {
    return sumlet::RunCalcCli({args.begin() + 1, args.end()}, STDIN_FILENO, out, std::cerr);
  }
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    return sumlet::RunCommand(out, std::cerr, "", [&out] {
      out << kIntroduction << '\n'
          << sumlet::EngineCliUsage() << '\n'
          << sumlet::CalcCliUsage() << '\n'
          << sumlet::SerialCliUsage() << '\n'
          << kDesktopUsage;
      return sumlet::kCliOk;
    });
  }
  return sumlet::RunEngineCli(args, STDIN_FILENO, out, std::cerr);
}
