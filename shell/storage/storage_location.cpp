#include "shell/storage/storage_location.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>

#include "shell/storage/atomic_file.h"
#include "shell/storage/memo_pages.h"
#include "shell/storage/page_store.h"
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

std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

FileError UnsafeFolder(const fs::path& folder, StorageText reason,
                       std::initializer_list<std::string_view> args) {
  return FileError(StorageText::kUnsafeFolder, folder.string(), reason, args);
}

// Another user who may write into the folder of the pages could put a file of theirs where a
// page is, which the next save would fill with the user's text; one who may rename what is in
// its parent could swap the whole folder. The folder must be the user's own: one that others
// may write into is closed to them (`keep`: the mode bits that may stay), else refused.
// `shown` is the name the user knows it by.
void CheckStorageFolder(const fs::path& folder, mode_t keep, const fs::path& shown) {
  const uid_t self = geteuid();
  const fs::path parent = folder.parent_path();
  struct stat status;
  if (stat(parent.c_str(), &status) != 0) throw CreateError(parent, errno);
  if (status.st_uid != self && status.st_uid != 0) {
    throw UnsafeFolder(shown, StorageText::kParentOwnedByOther,
                       {parent.string(), std::to_string(status.st_uid)});
  }
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) && !(status.st_mode & S_ISVTX)) {
    throw UnsafeFolder(shown, StorageText::kParentOthersMayRename,
                       {parent.string(), Octal(status.st_mode)});
  }
  if (lstat(folder.c_str(), &status) != 0) throw CreateError(folder, errno);
  if (S_ISLNK(status.st_mode)) {
    // A link the user made (dotfile managers do) leads to the folder that must pass; only the
    // user can change the link, since its parent has passed.
    std::error_code error;
    const fs::path target = fs::canonical(folder, error);
    if (error) throw UnsafeFolder(shown, StorageText::kIsSymbolicLink, {});
    CheckStorageFolder(target, keep, shown);
    return;
  }
  if (!S_ISDIR(status.st_mode)) throw UnsafeFolder(shown, StorageText::kNotAFolder, {});
  if (status.st_uid != self) {
    throw UnsafeFolder(shown, StorageText::kOwnedByOther, {std::to_string(status.st_uid)});
  }
  const mode_t mode = status.st_mode & 07777;
  if ((mode & keep) == mode) return;
  std::string why;
  if (chmod(folder.c_str(), mode & keep) != 0) {
    why = std::generic_category().message(errno);
  } else if (lstat(folder.c_str(), &status) != 0 || (status.st_mode & (S_IWGRP | S_IWOTH))) {
    // Some file systems (FAT) take a new mode without a word and keep the old one.
    why = std::generic_category().message(EPERM);
  }
  if (!why.empty()) throw UnsafeFolder(shown, StorageText::kOthersMayWrite, {Octal(mode), why});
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

StorageChoice ChooseStorageFolder(const fs::path& executable) {
  // Portable use: a settings file beside the program keeps everything in that folder.
  const fs::path beside = executable.parent_path();
  if (fs::exists(SettingsPath(beside))) return {beside, true};
  return {ConfigFolder() / "sumlet", false};
}

fs::path PrepareStorageFolder(const StorageChoice& choice) {
  const fs::path& folder = choice.folder;
  if (choice.portable) {
    // The program's own folder, which others may be meant to read and run.
    CheckStorageFolder(folder, 07777 & ~(S_IWGRP | S_IWOTH), folder);
    return folder;
  }
  std::error_code error;
  fs::create_directories(folder.parent_path(), error);
  if (error) throw CreateError(folder.parent_path(), error.value());
  // The settings and the pages are the user's own: only the user may read them.
  if (mkdir(folder.c_str(), 0700) != 0) {
    if (errno != EEXIST) throw CreateError(folder, errno);
  } else if (chmod(folder.c_str(), 0700) != 0) {
    throw CreateError(folder, errno);  // a umask may have taken the user's own bits
  }
  CheckStorageFolder(folder, 0700, folder);
  return folder;
}

fs::path StorageFolder(const fs::path& executable) {
  return PrepareStorageFolder(ChooseStorageFolder(executable));
}

fs::path SettingsPath(const fs::path& folder) {
  return folder / "sumlet.ini";
}

void RemoveStaleTemporaryFiles(const fs::path& folder) {
  RemoveStaleTemporaries(SettingsPath(folder));
  for (int page = 0; page < PageStore::kPages; ++page)
    RemoveStaleTemporaries(PagePath(folder, page));
}

}  // namespace sumlet
