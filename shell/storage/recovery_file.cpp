/*
 * Saves text to a new file under the first free numbered name. WriteRecoveryFile tries the names
 * from RecoveryPath in turn, and creating the file is itself the test for a free name, so no other
 * program can take it in between. Once created, the file is either completely written and synced,
 * or removed again before the error is thrown.
 */
#include "shell/storage/recovery_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "shell/storage/atomic_file.h"
#include "shell/storage/storage_texts.h"

namespace sumlet {
namespace {

FileError WriteError(const std::filesystem::path& path, int error) {
  return FileError(StorageText::kCannotWrite,
                   {path.string(), std::generic_category().message(error)});
}

// Writes all of `bytes` and puts them on the disk; the errno of the first failure, else 0.
int WriteAll(int fd, std::string_view bytes) {
  // A write may take only part of the bytes, so the loop goes on with the rest; one interrupted by
  // a signal is tried again.
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return ::fsync(fd) == 0 ? 0 : errno;
}

}  // namespace

std::filesystem::path RecoveryPath(const std::filesystem::path& folder, int page, int copy) {
  std::string name = "memo" + std::to_string(page) + ".recovered";
  if (copy > 1) name += "-" + std::to_string(copy);
  return folder / (name + ".txt");
}

std::filesystem::path WriteRecoveryFile(const std::filesystem::path& folder, int page,
                                        std::string_view bytes) {
  for (int copy = 1; copy <= kMaxRecoveryFiles; ++copy) {
    const std::filesystem::path path = RecoveryPath(folder, page, copy);
    // O_EXCL: an existing name, a link among them, is never followed or replaced.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          kPrivateFileMode);
    if (fd < 0) {
      // Only a taken name moves on to the next number; other errors end the search.
      if (errno == EEXIST) continue;
      throw WriteError(path, errno);
    }
    int error = WriteAll(fd, bytes);
    // Closing can report a failure too, but an earlier error is kept as the cause.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
      ::unlink(path.c_str());
      throw WriteError(path, error);
    }
    return path;
  }
  throw FileError(StorageText::kRecoveryNamesTaken,
                  {RecoveryPath(folder, page, 1).string(), std::to_string(kMaxRecoveryFiles)});
}

}  // namespace sumlet
