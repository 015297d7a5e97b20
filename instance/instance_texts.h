#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/texts.h"

namespace sumlet {

// Why the single instance cannot use its folder, its lock or its socket. A pattern holds "%1",
// "%2" where a path, a number or the system's reason goes (see texts::Format).
enum class InstanceText {
  kPathReason,             // %1 the path, %2 the system's reason
  kParentOwnedByOther,     // %1 the parent folder, %2 its owner's user id
  kParentOthersMayRename,  // %1 the parent folder, %2 its mode
  kCannotCreateFolder,     // %1 the folder, %2 the reason
  kIsSymbolicLink,         // %1 the folder
  kNotAFolder,             // %1 the folder
  kFolderOwnedByOther,     // %1 the folder, %2 its owner's user id
  kCannotSetMode,          // %1 the folder, %2 the reason
  kFolderOpenToOthers,     // %1 the folder, %2 its mode
  kSocketPathTooLong,      // %1 the socket, %2 its length, %3 the longest a socket may have
  kCannotOpenLock,         // %1 the lock file, %2 the reason
  kLockNotARegularFile,    // %1 the lock file
  kLockOwnedByOther,       // %1 the lock file, %2 its owner's user id
  kCannotLock,             // %1 the lock file, %2 the reason
  kCannotRemoveOldSocket,  // %1 the socket, %2 the reason
  kCannotCreateSocket,     // %1 the reason
  kCannotListen,           // %1 the socket, %2 the reason
  kCannotWatchSocket,      // %1 the reason
  kCount
};

// The pattern in `language`. They are English in every language for now: standard error
// is English in both, and the window shows them inside a message of its own.
std::string InstanceMessage(InstanceText text, int language = texts::ProgramLanguage());

// The pattern with its placeholders filled in by texts::Format.
std::string InstanceMessage(InstanceText text, std::initializer_list<std::string_view> args,
                            int language = texts::ProgramLanguage());

}  // namespace sumlet
