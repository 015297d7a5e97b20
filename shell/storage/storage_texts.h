#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/texts.h"

namespace sumlet {

// The texts the settings and the pages report, in Japanese or English. A pattern holds "%1",
// "%2" where a path, a name or a reason goes (see texts::Format).
enum class StorageText {
  kCannotWrite,            // %1 the file, %2 the reason
  kCannotRead,             // %1 the file, %2 the reason
  kCannotCreate,           // %1 the folder, %2 the reason
  kCannotRemove,           // %1 the file, %2 the reason
  kNotARegularFile,        // a reason: a folder, a device or a FIFO where a file belongs
  kLargerThan,             // a reason: %1 the largest size in bytes
  kReadOnlyPage,           // %1 the page's file
  kCodePageLosesBytes,     // a page's problem: %1 the code page
  kCodePageCannotSave,     // %1 the code page, %2 the page's file
  kNowhereToSave,          // %1 why there is no folder
  kRecoveryNamesTaken,     // %1 the first name, %2 how many names there are
  kExecutableNotFound,     // %1 the reason
  kUnsafeFolder,           // %1 the folder of the settings and the pages, %2 the reason
  kIsSymbolicLink,         // a reason
  kNotAFolder,             // a reason
  kOwnedByOther,           // a reason: %1 the owner's user id
  kOthersMayWrite,         // a reason: %1 the mode, %2 why it cannot be changed
  kParentOwnedByOther,     // a reason: %1 the parent folder, %2 its owner's user id
  kParentOthersMayRename,  // a reason: %1 the parent folder, %2 its mode
  kPageTooLarge,           // %1 the page's file, %2 the largest size in bytes
  kCount
};

// The pattern in `language` (English for a value that names no language); by default the
// program's.
std::string StorageMessage(StorageText text, int language = texts::ProgramLanguage());

// The pattern with its placeholders filled in by texts::Format.
std::string StorageMessage(StorageText text, std::initializer_list<std::string_view> args,
                           int language = texts::ProgramLanguage());

}  // namespace sumlet
