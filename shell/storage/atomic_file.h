#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "shell/storage/storage_texts.h"

namespace sumlet {

// A file that cannot be read or written; the message names the file and the system's reason.
class FileError : public Exception {
 public:
  using Exception::Exception;
  // The message in the program's language, and in English for standard error.
  FileError(StorageText text, std::initializer_list<std::string_view> args)
      : Exception(StorageMessage(text, args)),
        english_(StorageMessage(text, args, texts::kEnglish)) {}
  // `text` about `subject` (%1) for a reason (%2) that is a text of its own, each in its
  // language.
  FileError(StorageText text, std::string_view subject, StorageText reason,
            std::initializer_list<std::string_view> reasonArgs)
      : Exception(StorageMessage(text, {subject, StorageMessage(reason, reasonArgs)})),
        english_(StorageMessage(text,
                                {subject, StorageMessage(reason, reasonArgs, texts::kEnglish)},
                                texts::kEnglish)) {}
  const std::string& English() const { return english_.empty() ? Message() : english_; }

 private:
  std::string english_;
};

// Replaces the file at `path` with `bytes` so that a crash or a full disk leaves either the
// old file or the new one, never a part of it. The bytes go to an unnamed file in the same
// folder (O_TMPFILE), reach the disk, get a hidden name ".NAME.sumlet-tmp-XXXXXX" and are renamed
// over the target at once, so that only a crash between those two steps can strand a name (and
// RemoveStaleTemporaries takes it away). Where the file system has no unnamed files, the
// hidden name is made first. An existing file of the user's own keeps its permissions, within
// `widestMode`; a symbolic link keeps pointing at the file it names, which is the one
// replaced. Anything but a regular file at the target is refused. A new file, and one that
// replaces another user's, gets `newFileMode` (less the umask). Throws FileError, leaving no
// temporary file behind.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         mode_t newFileMode = 0666, mode_t widestMode = 07777);

// The settings and the pages are private notes: only their owner may read them, whatever
// mode the file they replace had.
inline constexpr mode_t kPrivateFileMode = 0600;

// Removes the hidden temporary files that an interrupted WriteFileAtomically(path) left:
// ".NAME.sumlet-tmp-XXXXXX" beside the file that `path` names (through its symbolic links),
// regular files of this user only; nothing else, whatever its name. Errors are ignored: what cannot
// be removed stays.
void RemoveStaleTemporaries(const std::filesystem::path& path);

// The whole content of the file, or nullopt when there is no such file. Only a regular file
// is read (a symbolic link to one is fine): a folder, a FIFO, a device or a socket is refused
// without waiting on it, and so is a file of more than `maxBytes` bytes. Throws FileError
// when the file exists but cannot be read.
std::optional<std::string> ReadFileIfExists(const std::filesystem::path& path,
                                            std::size_t maxBytes);

}  // namespace sumlet
