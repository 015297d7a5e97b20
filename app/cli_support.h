#pragma once

#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

namespace sumlet {

// Exit statuses of every sumlet command line.
inline constexpr int kCliOk = 0;
inline constexpr int kCliItemFailed = 1;
inline constexpr int kCliUsageError = 2;

// Thrown while reading the arguments; nothing has been printed to the output yet.
struct UsageError {
  std::string reason;
};

// Standard input could not be read; carries the errno.
struct ReadError {
  int number;
};

// The output could not be written (a full disk, a closed descriptor, a reader that has
// gone); carries the errno.
struct OutputError {
  int number;
};

// The words of a command line, options taken apart from the arguments.
struct ScannedWords {
  struct Option {
    std::string name;   // "--set"
    std::string value;  // empty for a flag
  };
  std::vector<std::string> positional;
  std::vector<Option> options;  // in the order given
  bool help = false;            // -h or --help
};

// Splits words into options and arguments. "--" ends the options; a valued option takes
// "--opt VALUE" or "--opt=VALUE"; a flag takes no value. Anything else that looks like an
// option is a UsageError naming `command`.
ScannedWords ScanWords(std::span<const std::string> words, std::string_view command,
                       std::span<const std::string_view> flags,
                       std::span<const std::string_view> valued);

// The value of --lang, a language's code (texts::kLanguageCodes); anything else is a
// UsageError. The command lines and the window program all read --lang through this.
int ParseLanguageOption(const std::string& value);

// Whether a word is an option. A leading minus before a digit or a point is a negative
// number, not an option; "-" alone is no option either.
bool IsOption(const std::string& word);

// A number given on a command line: the whole word as std::from_chars reads it, whatever the
// locale (no "+", no blanks, no "0x"), and a floating-point number finite. Nothing for any
// other word, also for one beyond the type's range; the caller names what it wanted.
template <class Number>
std::optional<Number> ParseNumberWord(std::string_view word) {
  Number value{};
  const char* const end = word.data() + word.size();
  const auto [stop, error] = std::from_chars(word.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  if constexpr (std::is_floating_point_v<Number>) {
    if (!std::isfinite(value)) return std::nullopt;
  }
  return value;
}

// The shortest text that reads back to the same double, locale-independent ("7", "0.3",
// "1e+300").
std::string FormatNumber(double value);

// Puts /dev/null in the place of a closed standard stream, opened so that using it fails
// as the closed one would: a file the program opens later can then never take the place
// of its standard input or output by mistake.
void GuardStandardStreams();

// The output of a command line: collected in large pieces and written to a file
// descriptor with as few writes as it takes, because a write per line costs more than the
// line's evaluation. A failed write is never lost: Flush reports it, with its reason.
class CliOutput : public std::ostream {
 public:
  explicit CliOutput(int fd);
  ~CliOutput() override;
  CliOutput(const CliOutput&) = delete;
  CliOutput& operator=(const CliOutput&) = delete;

  // Writes everything collected so far; throws OutputError when that, or any earlier
  // write, failed.
  void Flush();

 private:
  class FileBuffer;
  std::unique_ptr<FileBuffer> file_;
};

// Calls `answer` for every line read from the file descriptor `input`, without its line
// break (an LF, or a CR LF), and for a last line without one. Input is read in large
// chunks and the answers to a chunk's lines are flushed before the next read, so that a
// pipe or a terminal gets its answers while it is still open. Throws ReadError, and the
// OutputError of a flush.
void AnswerLines(int input, CliOutput& out, const std::function<void(std::string& line)>& answer);

// Runs a command line's body and turns what it throws into a reason on `err` and an exit
// status: a UsageError also prints `usage`; an input, output or internal error gives
// kCliItemFailed. The output is flushed at the end, so a failed write is never a success.
int RunCommand(CliOutput& out, std::ostream& err, std::string_view usage,
               const std::function<int()>& body);

}  // namespace sumlet
