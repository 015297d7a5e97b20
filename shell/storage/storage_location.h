#pragma once

#include <filesystem>

namespace sumlet {

// The user's configuration folder: $XDG_CONFIG_HOME when it is absolute, else ~/.config.
std::filesystem::path ConfigFolder();

// The running program's executable, from /proc/self/exe. Throws FileError.
std::filesystem::path ExecutablePath();

// Where the settings file and the pages live: beside the executable when a sumlet.ini
// already stands there (portable use), otherwise $XDG_CONFIG_HOME/sumlet, or ~/.config/sumlet
// when XDG_CONFIG_HOME is unset, empty or relative. Chosen without making or changing anything.
struct StorageChoice {
  std::filesystem::path folder;
  bool portable = false;
};
StorageChoice ChooseStorageFolder(const std::filesystem::path& executable);

// Makes the chosen folder ready and returns it. The configuration folder is created when
// missing, private to the user. Either must be a folder of the user's own (not a symbolic
// link) in a parent that nobody else may change; one that others may write into is closed to
// them (the configuration folder to 0700, a portable one to no group or other write). Throws
// FileError when the folder cannot be created, or is refused, with the reason.
std::filesystem::path PrepareStorageFolder(const StorageChoice& choice);

// The folder chosen for `executable`, made ready.
std::filesystem::path StorageFolder(const std::filesystem::path& executable);

// FOLDER/sumlet.ini.
std::filesystem::path SettingsPath(const std::filesystem::path& folder);

// Removes the temporary files that a save of the settings or of a page, cut short by a
// crash or kill -9, left in FOLDER (or beside the file that a symbolic link there names).
void RemoveStaleTemporaryFiles(const std::filesystem::path& folder);

}  // namespace sumlet
