#pragma once

#include <filesystem>

namespace sumlet {

// The user's configuration folder: $XDG_CONFIG_HOME when it is absolute, else ~/.config.
std::filesystem::path ConfigFolder();

// The running program's executable, from /proc/self/exe. Throws FileError.
std::filesystem::path ExecutablePath();

// Where the settings file and the pages live: beside the executable when a sumlet.ini
// already stands there (portable use), otherwise $XDG_CONFIG_HOME/sumlet, or ~/.config/sumlet
// when XDG_CONFIG_HOME is unset, empty or relative. That folder is created when missing,
// private to the user. Throws FileError when it cannot be created.
std::filesystem::path StorageFolder(const std::filesystem::path& executable);

// FOLDER/sumlet.ini.
std::filesystem::path SettingsPath(const std::filesystem::path& folder);

// Removes the temporary files that a save of the settings or of a page, cut short by a
// crash or kill -9, left in FOLDER (or beside the file that a symbolic link there names).
void RemoveStaleTemporaryFiles(const std::filesystem::path& folder);

}  // namespace sumlet
