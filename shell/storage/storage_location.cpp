#include "shell/storage/storage_location.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "shell/storage/atomic_file.h"
#include "shell/storage/memo_pages.h"
#include "shell/storage/storage_texts.h"

namespace sumlet {
namespace {

namespace fs = std::filesystem;

fs::path HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return {};
}

FileError CreateError(const fs::path& folder, int error) {
  return FileError(StorageText::kCannotCreate,
                   {folder.string(), std::generic_category().message(error)});
}

}  // namespace

fs::path ConfigFolder() {
  // The base directory rules accept only an absolute XDG_CONFIG_HOME.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
    return config;
  }
  return HomeFolder() / ".config";
}

fs::path ExecutablePath() {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  if (error) throw FileError(StorageText::kExecutableNotFound, {error.message()});
  return path;
}

fs::path StorageFolder(const fs::path& executable) {
  // Portable use: a settings file beside the program keeps everything in that folder.
  const fs::path beside = executable.parent_path();
  if (fs::exists(SettingsPath(beside))) return beside;
  const fs::path folder = ConfigFolder() / "sumlet";
  std::error_code error;
  fs::create_directories(folder.parent_path(), error);
  if (error) throw CreateError(folder.parent_path(), error.value());
  // The settings and the pages are the user's own: only the user may read them.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) throw CreateError(folder, errno);
  return folder;
}

fs::path SettingsPath(const fs::path& folder) {
  return folder / "sumlet.ini";
}

void RemoveStaleTemporaryFiles(const fs::path& folder) {
  RemoveStaleTemporaries(SettingsPath(folder));
  for (int page = 0; page < 10; ++page) RemoveStaleTemporaries(PagePath(folder, page));
}

}  // namespace sumlet
