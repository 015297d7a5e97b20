#include "shell/storage/autostart.h"

#include <unistd.h>

#include <fstream>
#include <optional>
#include <system_error>

#include "shell/storage/atomic_file.h"
#include "shell/storage/storage_location.h"
#include "shell/storage/storage_texts.h"
#include "sumlet/app_info.h"

namespace sumlet {
namespace {

namespace fs = std::filesystem;

// An Exec argument in double quotes: a path may hold blanks and the characters that the
// desktop entry format reserves.
std::string QuotedArgument(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  // The whole value is read with the format's own escapes first.
  std::string value;
  for (const char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

// A string value with the format's escapes.
std::string EscapedString(const std::string& text) {
  std::string value;
  for (const char c : text) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\t':
        value += "\\t";
        break;
      case '\r':
        value += "\\r";
        break;
      default:
        value += c;
    }
  }
  if (value.starts_with(' ')) value.replace(0, 1, "\\s");
  return value;
}

std::string UnescapedString(const std::string& value) {
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      text += value[i];
      continue;
    }
    switch (const char c = value[++i]) {
      case 's':
        text += ' ';
        break;
      case 'n':
        text += '\n';
        break;
      case 't':
        text += '\t';
        break;
      case 'r':
        text += '\r';
        break;
      default:
        text += c;
    }
  }
  return text;
}

// The program an (unescaped) Exec value runs: its first argument, unquoted.
std::string ExecProgram(const std::string& exec) {
  if (!exec.starts_with('"')) return exec.substr(0, exec.find_first_of(" \t"));
  std::string program;
  for (std::size_t i = 1; i < exec.size() && exec[i] != '"'; ++i) {
    if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
    program += exec[i];
  }
  return program;
}

bool IsProgram(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

std::optional<fs::path> FindOnPath(const std::string& name, std::string_view searchPath) {
  for (std::size_t start = 0; start <= searchPath.size();) {
    std::size_t end = searchPath.find(':', start);
    if (end == std::string_view::npos) end = searchPath.size();
    const std::string_view folder = searchPath.substr(start, end - start);
    // An empty element means the current folder, which a login does not have.
    if (!folder.empty() && IsProgram(fs::path(folder) / name)) return fs::path(folder) / name;
    start = end + 1;
  }
  return std::nullopt;
}

bool ProgramExists(const std::string& program, std::string_view searchPath) {
  if (program.find('/') != std::string::npos) return IsProgram(program);
  return !program.empty() && FindOnPath(program, searchPath).has_value();
}

}  // namespace

fs::path AutostartEntryPath() {
  return ConfigFolder() / "autostart" / (std::string(kAppId) + ".desktop");
}

std::string AutostartCommand(const fs::path& desktop, std::string_view searchPath) {
  const fs::path folder = desktop.parent_path();
  // Beside the desktop program in the build tree and in a portable folder; in bin once
  // installed.
  for (const fs::path& launcher :
       {folder / "sumlet", (folder / SUMLET_BIN_FROM_DESKTOP / "sumlet").lexically_normal()}) {
    if (!IsProgram(launcher)) continue;
    std::error_code error;
    const std::optional<fs::path> onPath = FindOnPath("sumlet", searchPath);
    if (onPath && fs::equivalent(*onPath, launcher, error)) return "sumlet";
    return launcher.string();
  }
  return desktop.string();
}

std::string AutostartEntry(const std::string& command) {
  // A name looked up on PATH has no character the format reserves; a path may have.
  const std::string exec =
      command.find('/') == std::string::npos ? command : QuotedArgument(command);
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=SUMLET\n"
         "Comment=Starts the SUMLET calculator at login\n"
         "Exec=" +
         exec +
         "\n"
         "TryExec=" +
         EscapedString(command) +
         "\n"
         "Icon=" +
         kAppId +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

void SetAutostart(bool on, const std::string& command) {
  const fs::path path = AutostartEntryPath();
  if (!on) {
    std::error_code error;
    fs::remove(path, error);
    if (error) {
      throw FileError(StorageText::kCannotRemove, {path.string(), error.message()});
    }
    return;
  }
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error) {
    throw FileError(StorageText::kCannotCreate, {path.parent_path().string(), error.message()});
  }
  WriteFileAtomically(path, AutostartEntry(command));
}

bool AutostartEntryExists() {
  std::error_code error;
  return fs::is_regular_file(AutostartEntryPath(), error);
}

AutostartRepair RepairAutostart(bool on, const std::string& command, std::string_view searchPath) {
  std::ifstream in(AutostartEntryPath());
  if (!in) return AutostartRepair::kNone;
  std::optional<std::string> tryExec;
  std::string exec;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("TryExec=")) {
      tryExec = UnescapedString(line.substr(8));
    } else if (line.starts_with("Exec=")) {
      exec = UnescapedString(line.substr(5));
    }
  }
  in.close();
  // Without TryExec (an older version's entry) the desktop runs the program even when it
  // is gone, at every login.
  const bool gone = !ProgramExists(tryExec ? *tryExec : ExecProgram(exec), searchPath);
  if (!gone && (tryExec || !on)) return AutostartRepair::kNone;
  SetAutostart(on, command);
  return on ? AutostartRepair::kRewritten : AutostartRepair::kRemoved;
}

}  // namespace sumlet
