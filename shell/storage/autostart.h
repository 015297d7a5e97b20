#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace sumlet {

// The desktop starts the programs whose entries stand in $XDG_CONFIG_HOME/autostart when
// the user logs in; ours is offered, never forced.
std::filesystem::path AutostartEntryPath();

// What the entry runs for the desktop program at `desktop`: its launcher (`sumlet`, beside
// it or in the installed bin folder), by the bare name "sumlet" when that is the one found
// on `searchPath` (a PATH value), else by its absolute path, so that a portable copy
// starts itself and not the installed one. Without a launcher, the desktop program itself.
std::string AutostartCommand(const std::filesystem::path& desktop, std::string_view searchPath);

// The entry that runs `command` at login; its TryExec makes the desktop skip the entry once
// the program is gone.
std::string AutostartEntry(const std::string& command);

// Writes our entry (running `command`) or removes it. Throws FileError.
void SetAutostart(bool on, const std::string& command);

bool AutostartEntryExists();

enum class AutostartRepair { kNone, kRewritten, kRemoved };

// At start: an entry of ours whose program no longer exists on disk (or on `searchPath`) is
// written anew for `command` while the option is `on`, else removed; so is, while `on`, an
// entry without TryExec from an older version. Throws FileError.
AutostartRepair RepairAutostart(bool on, const std::string& command, std::string_view searchPath);

}  // namespace sumlet
