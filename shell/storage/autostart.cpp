#include "shell/storage/autostart.h"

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

}  // namespace

fs::path AutostartEntryPath() {
  return ConfigFolder() / "autostart" / (std::string(kAppId) + ".desktop");
}

std::string AutostartEntry(const fs::path& program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=SUMLET\n"
         "Comment=Starts the SUMLET calculator at login\n"
         "Exec=" +
         QuotedArgument(program.string()) +
         "\n"
         "Icon=" +
         kAppId +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

void SetAutostart(bool on, const fs::path& program) {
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
  WriteFileAtomically(path, AutostartEntry(program));
}

bool AutostartEntryExists() {
  std::error_code error;
  return fs::is_regular_file(AutostartEntryPath(), error);
}

}  // namespace sumlet
