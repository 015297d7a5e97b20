#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/engine_errors.h"

namespace sumlet {

// A file that cannot be read or written; the message names the file and the system's reason.
class FileError : public Exception {
 public:
  using Exception::Exception;
};

// Replaces the file at `path` with `bytes` so that a crash or a full disk leaves either the
// old file or the new one, never a part of it: the bytes go to a temporary file in the same
// folder, reach the disk, and the temporary file is then renamed over the target. An
// existing file keeps its permissions; a symbolic link keeps pointing at the file it names.
// Throws FileError, leaving no temporary file behind.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The whole content of the file, or nullopt when there is no such file. Throws FileError
// when the file exists but cannot be read.
std::optional<std::string> ReadFileIfExists(const std::filesystem::path& path);

}  // namespace sumlet
