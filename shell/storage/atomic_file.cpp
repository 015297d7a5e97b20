#include "shell/storage/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

namespace sumlet {
namespace {

namespace fs = std::filesystem;

std::string Reason(int error) {
  return std::generic_category().message(error);
}

FileError WriteError(const fs::path& path, int error) {
  return FileError("'" + path.string() + "' に書き込めません: " + Reason(error));
}

// Closes the descriptor and removes the temporary file unless the write went through.
class TemporaryFile {
 public:
  // Creates ".NAME.XXXXXX" beside `target` with mode 0666 less the umask, as any new file.
  explicit TemporaryFile(const fs::path& target) {
    static constexpr char kLetters[] =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    const std::string prefix = "." + target.filename().string() + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = prefix;
      for (int i = 0; i < 6; ++i) name += kLetters[pick(device)];
      path_ = target.parent_path() / name;
      fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0 || errno != EEXIST) break;
    }
    created_ = fd_ >= 0;
  }
  ~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (created_ && !committed_) unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int Fd() const { return fd_; }
  const fs::path& Path() const { return path_; }
  // Returns 0 or the errno of a failed close, which may be the first sign of a full disk.
  int Close() {
    const int result = close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }
  void Commit() { committed_ = true; }

 private:
  fs::path path_;
  int fd_ = -1;
  bool created_ = false;
  bool committed_ = false;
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

// Makes the rename itself durable; a failure here still leaves a whole file, old or new.
void SyncFolder(const fs::path& folder) {
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

void WriteFileAtomically(const fs::path& path, std::string_view bytes) {
  // Renaming over a symbolic link would replace the link, not the file it names.
  std::error_code ignored;
  fs::path target = fs::canonical(path, ignored);
  if (target.empty()) target = path;

  TemporaryFile temporary(target);
  if (temporary.Fd() < 0) throw WriteError(path, errno);
  struct stat existing;
  if (stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    fchmod(temporary.Fd(), existing.st_mode & 07777);
  }
  int error = WriteAll(temporary.Fd(), bytes);
  if (error == 0 && fsync(temporary.Fd()) != 0) error = errno;
  if (error == 0) error = temporary.Close();
  if (error == 0 && rename(temporary.Path().c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) throw WriteError(path, error);
  temporary.Commit();
  SyncFolder(target.parent_path());
}

std::optional<std::string> ReadFileIfExists(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return std::nullopt;
  int error = fd < 0 ? errno : 0;
  std::string content;
  while (error == 0) {
    char buffer[8192];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      content.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      error = errno;
    }
  }
  if (fd >= 0) close(fd);
  if (error != 0) throw FileError("'" + path.string() + "' を読み込めません: " + Reason(error));
  return content;
}

}  // namespace sumlet
