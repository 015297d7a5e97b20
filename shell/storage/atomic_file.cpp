#include "shell/storage/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

#include "shell/storage/storage_texts.h"

namespace sumlet {
namespace {

namespace fs = std::filesystem;

constexpr int kNameLetters = 6;  // the XXXXXX of ".NAME.sumlet-tmp-XXXXXX"
// Nobody names a file of their own so: the start removes only names that carry it.
constexpr std::string_view kTemporaryMarker = "sumlet-tmp-";
constexpr char kLetters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

std::string Reason(int error) {
  return std::generic_category().message(error);
}

FileError WriteError(const fs::path& path, const std::string& reason) {
  return FileError(StorageText::kCannotWrite, {path.string(), reason});
}

FileError ReadError(const fs::path& path, const std::string& reason) {
  return FileError(StorageText::kCannotRead, {path.string(), reason});
}

// The file that `path` names at the end of its symbolic links (which need not exist yet);
// nullopt for a loop of links.
std::optional<fs::path> ResolveLinks(const fs::path& path) {
  fs::path current = path;
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code error;
    if (!fs::is_symlink(current, error)) return current;
    const fs::path next = fs::read_symlink(current, error);
    if (error) return current;
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return std::nullopt;
}

fs::path FolderOf(const fs::path& file) {
  return file.parent_path().empty() ? fs::path(".") : file.parent_path();
}

std::string TemporaryPrefix(const fs::path& target) {
  return "." + target.filename().string() + "." + std::string(kTemporaryMarker);
}

fs::path RandomTemporaryName(const fs::path& target) {
  static std::random_device device;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string name = TemporaryPrefix(target);
  for (int i = 0; i < kNameLetters; ++i) name += kLetters[pick(device)];
  return FolderOf(target) / name;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  // 0 or the errno of a failed close, which may be the first sign of a full disk.
  int Close() {
    const int result = close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// Writes the bytes, gives the file the mode of the file it replaces and makes it durable.
int FillFile(Descriptor& file, std::string_view bytes, std::optional<mode_t> mode) {
  if (mode) fchmod(file.Get(), *mode);
  int error = WriteAll(file.Get(), bytes);
  if (error == 0 && fsync(file.Get()) != 0) error = errno;
  if (error == 0) error = file.Close();
  return error;
}

// Makes the rename itself durable; a failure here still leaves a whole file, old or new.
void SyncFolder(const fs::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The unnamed way: nothing has a name until the bytes are on the disk. False when this file
// system or this system cannot do it, and the named way must be taken.
bool WriteThroughUnnamedFile(const fs::path& path, const fs::path& target, std::string_view bytes,
                             std::optional<mode_t> mode, mode_t newFileMode) {
  Descriptor file(open(FolderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, newFileMode));
  if (file.Get() < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return false;
    throw WriteError(path, Reason(errno));
  }
  // The link is made through /proc: linking the descriptor itself needs a privilege.
  const std::string self = "/proc/self/fd/" + std::to_string(file.Get());
  if (mode) fchmod(file.Get(), *mode);
  int error = WriteAll(file.Get(), bytes);
  if (error == 0 && fsync(file.Get()) != 0) error = errno;
  if (error != 0) throw WriteError(path, Reason(error));
  fs::path temporary;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = RandomTemporaryName(target);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
    if (errno != EEXIST) return false;  // no /proc, or links not allowed here
    temporary.clear();
  }
  if (temporary.empty()) throw WriteError(path, Reason(EEXIST));
  if (const int closing = file.Close(); closing != 0) {
    unlink(temporary.c_str());
    throw WriteError(path, Reason(closing));
  }
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    error = errno;
    unlink(temporary.c_str());
    throw WriteError(path, Reason(error));
  }
  return true;
}

void WriteThroughNamedFile(const fs::path& path, const fs::path& target, std::string_view bytes,
                           std::optional<mode_t> mode, mode_t newFileMode) {
  fs::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = RandomTemporaryName(target);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);
    if (fd >= 0 || errno != EEXIST) break;
  }
  if (fd < 0) throw WriteError(path, Reason(errno));
  Descriptor file(fd);
  int error = FillFile(file, bytes, mode);
  if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temporary.c_str());
    throw WriteError(path, Reason(error));
  }
}

}  // namespace

void WriteFileAtomically(const fs::path& path, std::string_view bytes, mode_t newFileMode,
                         mode_t widestMode) {
  // Renaming over a symbolic link would replace the link, not the file it names.
  const std::optional<fs::path> target = ResolveLinks(path);
  if (!target) throw WriteError(path, Reason(ELOOP));
  std::optional<mode_t> mode;
  struct stat existing;
  if (lstat(target->c_str(), &existing) == 0) {
    // A device or a FIFO would be replaced by a file, a folder cannot be.
    if (!S_ISREG(existing.st_mode)) {
      throw FileError(StorageText::kCannotWrite, path.string(), StorageText::kNotARegularFile, {});
    }
    // Another user's file (put in a folder once open to them) gives no mode to copy: they
    // chose it, and it may let them read what is written now.
    if (existing.st_uid == geteuid()) mode = existing.st_mode & 07777 & widestMode;
  }
  if (!WriteThroughUnnamedFile(path, *target, bytes, mode, newFileMode)) {
    WriteThroughNamedFile(path, *target, bytes, mode, newFileMode);
  }
  SyncFolder(FolderOf(*target));
}

void RemoveStaleTemporaries(const fs::path& path) {
  const std::optional<fs::path> target = ResolveLinks(path);
  if (!target) return;
  const std::string prefix = TemporaryPrefix(*target);
  const fs::path folder = FolderOf(*target);
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.size() != prefix.size() + kNameLetters || !name.starts_with(prefix)) continue;
    if (name.find_first_not_of(kLetters, prefix.size()) != std::string::npos) continue;
    struct stat status;
    if (lstat(entry->path().c_str(), &status) != 0) continue;
    if (S_ISREG(status.st_mode) && status.st_uid == geteuid()) unlink(entry->path().c_str());
  }
}

std::optional<std::string> ReadFileIfExists(const fs::path& path, std::size_t maxBytes) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  Descriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.Get() < 0 && errno == ENOENT) return std::nullopt;
  if (file.Get() < 0) throw ReadError(path, Reason(errno));
  struct stat status;
  if (fstat(file.Get(), &status) != 0) throw ReadError(path, Reason(errno));
  if (!S_ISREG(status.st_mode)) {
    throw FileError(StorageText::kCannotRead, path.string(), StorageText::kNotARegularFile, {});
  }
  const auto tooLarge = [&] {
    return FileError(StorageText::kCannotRead, path.string(), StorageText::kLargerThan,
                     {std::to_string(maxBytes)});
  };
  if (static_cast<std::uintmax_t>(status.st_size) > maxBytes) throw tooLarge();
  std::string content;
  content.reserve(static_cast<std::size_t>(status.st_size));
  while (true) {
    char buffer[65536];
    const ssize_t got = read(file.Get(), buffer, sizeof buffer);
    if (got > 0) {
      content.append(buffer, static_cast<std::size_t>(got));
      // A file that grows while it is read is refused as well.
      if (content.size() > maxBytes) throw tooLarge();
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      throw ReadError(path, Reason(errno));
    }
  }
  return content;
}

}  // namespace sumlet
