#pragma once

#include <filesystem>
#include <string>

namespace sumlet {

// The desktop starts the programs whose entries stand in $XDG_CONFIG_HOME/autostart when
// the user logs in; ours is offered, never forced.
std::filesystem::path AutostartEntryPath();

// The entry that starts `program` at login.
std::string AutostartEntry(const std::filesystem::path& program);

// Writes our entry (for `program`) or removes it. Throws FileError.
void SetAutostart(bool on, const std::filesystem::path& program);

bool AutostartEntryExists();

}  // namespace sumlet
