#pragma once

#include <filesystem>
#include <string_view>

namespace sumlet {

// The most recovery files of one page that are kept side by side; beyond it nothing is written.
inline constexpr int kMaxRecoveryFiles = 999;

// The name of the `copy`-th recovery file of pad page `page`: "memoN.recovered.txt" for the
// first, "memoN.recovered-2.txt", "-3" ... after it.
std::filesystem::path RecoveryPath(const std::filesystem::path& folder, int page, int copy);

// Writes the text of a page that could not be stored to a new file beside it: the first
// free RecoveryPath, never over an existing file (a dangling link counts as existing), private
// to the user, on the disk before it returns. Returns the path. Throws FileError, leaving no
// part of a file behind.
std::filesystem::path WriteRecoveryFile(const std::filesystem::path& folder, int page,
                                        std::string_view bytes);

}  // namespace sumlet
