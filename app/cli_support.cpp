#include "app/cli_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <streambuf>

#include "base/texts.h"

namespace sumlet {
namespace {

// Enough lines per read(2) that a pipe full of lines costs one read and one write per chunk.
constexpr std::size_t kChunkBytes = 64 * 1024;
// Output is written once this much has been collected (loops write many lines per input).
constexpr std::size_t kOutputBytes = 64 * 1024;

}  // namespace

int ParseLanguageOption(const std::string& value) {
  if (const auto language = texts::NamedLanguage(value)) return *language;
  throw UsageError{"--lang takes ja or en, not '" + value + "'"};
}

bool IsOption(const std::string& word) {
  if (word.size() < 2 || word[0] != '-') return false;
  const char next = word[1];
  return !((next >= '0' && next <= '9') || next == '.');
}

ScannedWords ScanWords(std::span<const std::string> words, std::string_view command,
                       std::span<const std::string_view> flags,
                       std::span<const std::string_view> valued) {
  auto among = [](std::span<const std::string_view> names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  ScannedWords scanned;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (optionsEnded || !IsOption(word)) {
      scanned.positional.push_back(word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (word == "-h" || word == "--help") {
      scanned.help = true;
    } else if (among(flags, word)) {
      scanned.options.push_back({word, ""});
    } else {
      const std::size_t equals = word.find('=');
      const std::string name = word.substr(0, equals);
      if (among(flags, name)) throw UsageError{"option " + name + " takes no value"};
      if (!among(valued, name)) {
        throw UsageError{"unknown option '" + name + "' for " + std::string(command)};
      }
      if (equals != std::string::npos) {
        scanned.options.push_back({name, word.substr(equals + 1)});
      } else if (i + 1 < words.size()) {
        scanned.options.push_back({name, words[++i]});
      } else {
        throw UsageError{"option " + name + " needs a value"};
      }
    }
  }
  return scanned;
}

std::string FormatNumber(double value) {
  std::array<char, 64> buffer;
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

void GuardStandardStreams() {
  // Standard input write-only, the outputs read-only: each fails when it is used.
  constexpr std::array<int, 3> kModes = {O_WRONLY, O_RDONLY, O_RDONLY};
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", kModes[fd]);
    // The lowest free descriptor is this one, as those below it are open.
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

// A stream buffer over a file descriptor that keeps the reason of its first failed write.
class CliOutput::FileBuffer : public std::streambuf {
 public:
  explicit FileBuffer(int fd) : fd_(fd), buffer_(new char[kOutputBytes]) { Reset(); }

  // 0 while every write has succeeded.
  int ErrorNumber() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  std::streamsize xsputn(const char* text, std::streamsize size) override {
    const auto count = static_cast<std::size_t>(size);
    if (count > static_cast<std::size_t>(epptr() - pptr())) {
      if (!Drain()) return 0;
      // What the buffer cannot hold goes out as it is, without a copy.
      if (count >= kOutputBytes) return WriteAll(text, count) ? size : 0;
    }
    std::memcpy(pptr(), text, count);
    pbump(static_cast<int>(count));
    return size;
  }

  int sync() override { return Drain() ? 0 : -1; }

 private:
  void Reset() { setp(buffer_.get(), buffer_.get() + kOutputBytes); }

  bool Drain() {
    const bool written = WriteAll(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    Reset();
    return written;
  }

  bool WriteAll(const char* data, std::size_t size) {
    if (error_ != 0) return false;  // what follows a lost piece would mislead
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        return false;
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  int fd_;
  std::unique_ptr<char[]> buffer_;
  int error_ = 0;
};

CliOutput::CliOutput(int fd) : std::ostream(nullptr), file_(std::make_unique<FileBuffer>(fd)) {
  rdbuf(file_.get());
}

CliOutput::~CliOutput() = default;

void CliOutput::Flush() {
  flush();
  if (!*this) throw OutputError{file_->ErrorNumber() != 0 ? file_->ErrorNumber() : EIO};
}

void AnswerLines(int input, CliOutput& out, const std::function<void(std::string& line)>& answer) {
  std::unique_ptr<char[]> chunk(new char[kChunkBytes]);
  std::string line;
  auto complete = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    answer(line);
    line.clear();
    if (!out) out.Flush();  // a write failed: stop now, not at the end of the chunk
  };
  while (true) {
    const ssize_t n = read(input, chunk.get(), kChunkBytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ReadError{errno};
    }
    if (n == 0) break;
    const char* at = chunk.get();
    const char* const end = at + n;
    while (const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
      const char* const newline = static_cast<const char*>(found);
      line.append(at, newline);
      complete();
      at = newline + 1;
    }
    line.append(at, end);
    out.Flush();
  }
  if (!line.empty()) complete();  // a last line without a line break
}

int RunCommand(CliOutput& out, std::ostream& err, std::string_view usage,
               const std::function<int()>& body) {
  // What was answered before an input or internal error still goes out; if even that
  // fails, the first error is the one reported.
  auto flushQuietly = [&out] {
    try {
      out.Flush();
    } catch (const OutputError&) {
    }
  };
  try {
    const int status = body();
    out.Flush();
    return status;
  } catch (const UsageError& error) {
    err << "sumlet: " << error.reason << '\n' << usage;
    return kCliUsageError;
  } catch (const OutputError& error) {
    err << "sumlet: cannot write the output: " << std::strerror(error.number) << '\n';
    return kCliItemFailed;
  } catch (const ReadError& error) {
    flushQuietly();
    err << "sumlet: cannot read standard input: " << std::strerror(error.number) << '\n';
    return kCliItemFailed;
  } catch (const std::exception& error) {
    // Not a calculator error: a fault of ours or the system (such as memory).
    flushQuietly();
    err << "sumlet: internal error: " << error.what() << '\n';
    return kCliItemFailed;
  }
}

}  // namespace sumlet
