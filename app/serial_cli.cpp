#include "app/serial_cli.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <ostream>
#include <string_view>
#include <thread>

#include "plclink/serkit.h"

namespace sumlet {
namespace {

constexpr std::string_view kUsage =
    "Usage:\n"
    "  sumlet serial --device PATH --protocol sysway|fins [--baud N] [--sync] [--wait]\n"
    "                [--send HEX|@FILE|-]... [--timeout SECONDS]\n"
    "      Opens the serial link to a controller (a device such as /dev/ttyUSB0), sends each\n"
    "      frame given in hexadecimal and prints every answer as \"rx <n> bytes: <HEX>\".\n"
    "      --send     a frame in hexadecimal, at most 1048576 bytes; @FILE reads it from a\n"
    "                 file and - from standard input, with blanks and line breaks allowed\n"
    "      --sync     synchronises a FINS link first and prints the result code\n"
    "      --wait     holds the answer to each frame and prints it after the send\n"
    "      --timeout  ends after SECONDS (more than 0, at most 86400); without it the\n"
    "                 program runs until Ctrl+C\n"
    "Exit status: 0 done, 1 a send was refused or dropped, an answer to --sync or --wait did\n"
    "not come, the line hung up or the output could not be written, 2 bad usage or a link\n"
    "that cannot be opened.\n";

// A day: longer runs need no timeout, they end with Ctrl+C.
constexpr double kMaxTimeoutSeconds = 86400;
// Hexadecimal text read for one frame: two digits per byte of the largest frame the link
// queues, and as much again for blanks and line breaks.
constexpr std::size_t kMaxFrameText = 4 * kSendQueueLimit;

std::atomic<bool> g_stop{false};

void Stop(int) {
  g_stop = true;
}

// While it lives, Ctrl+C and SIGTERM end the run instead of the program.
class StopSignals {
 public:
  StopSignals() {
    g_stop = false;
    struct sigaction stop {};
    stop.sa_handler = Stop;
    sigaction(SIGINT, &stop, &previousInt_);
    sigaction(SIGTERM, &stop, &previousTerm_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
};

std::string ToHex(const unsigned char* bytes, int count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(2 * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

// Hexadecimal digits in pairs; white space between them is allowed. `what` names the text in
// a complaint: the text itself in quotes, or where it came from.
std::vector<unsigned char> FromHex(std::string_view text, const std::string& what) {
  std::string digits;
  digits.reserve(text.size());
  for (char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
  }
  if (digits.empty() || digits.size() % 2 != 0) {
    throw UsageError{"bad hexadecimal " + what + ": it needs pairs of digits"};
  }
  std::vector<unsigned char> bytes;
  bytes.reserve(digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data() + i, digits.data() + i + 2, value, 16);
    if (error != std::errc() || end != digits.data() + i + 2) {
      throw UsageError{"bad hexadecimal " + what};
    }
    bytes.push_back(static_cast<unsigned char>(value));
  }
  return bytes;
}

// The whole text behind a descriptor, up to kMaxFrameText.
std::string ReadFrameText(int fd, const std::string& what) {
  std::string text;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw UsageError{"cannot read " + what + ": " + std::strerror(errno)};
    if (n == 0) return text;
    if (text.size() + static_cast<std::size_t>(n) > kMaxFrameText) {
      throw UsageError{what + " holds more than " + std::to_string(kMaxFrameText) +
                       " bytes of text: no frame is that long"};
    }
    text.append(chunk, static_cast<std::size_t>(n));
  }
}

// A --send value: hexadecimal, @FILE or - for the standard input.
std::vector<unsigned char> ReadFrame(const std::string& value, int input) {
  if (value == "-") {
    return FromHex(ReadFrameText(input, "the standard input"), "on the standard input");
  }
  if (!value.starts_with('@')) return FromHex(value, "'" + value + "'");
  const std::string path = value.substr(1);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw UsageError{"cannot read " + path + ": " + std::strerror(errno)};
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  return FromHex(ReadFrameText(fd, path), "in " + path);
}

std::string OpenText(SerkitOpenResult code) {
  switch (code) {
    case kOpenDone:
      return "0, opened";
    case kOpenAlreadyOpen:
      return "-1, already open";
    case kOpenDeviceRefused:
      return "-2, the device cannot be opened";
    case kOpenQueuesRefused:
      return "-3, the queue sizes were refused";
    case kOpenLineRefused:
      return "-4, the line settings were refused";
  }
  return std::to_string(code);
}

std::string SendText(SerkitSendResult code) {
  switch (code) {
    case kSendWritten:
      return "1, written";
    case kSendUnderWay:
      return "0, under way";
    case kSendWrongProtcol:
      return "-2, not a send of this protocol";
    case kSendNotOpen:
      return "-3, not open";
    case kSendQueueFull:
      return "-4, does not fit in the send queue of " + std::to_string(kSendQueueLimit) + " bytes";
    case kSendWriteFailed:
      return "-5, the line refused the write";
    case kSendInvalid:
      return "-6, no frame";
  }
  return std::to_string(code);
}

std::string SynchroText(SerkitSynchroResult code) {
  switch (code) {
    case kSynchroAnswered:
      return "0, answered";
    case kSynchroNoAnswer:
      return "-1, no answer";
    case kSynchroSysway:
      return "-2, Sysway needs no synchronisation";
    case kSynchroNotOpen:
      return "-3, not open";
  }
  return std::to_string(code);
}

// "1 frame", "2 frames".
std::string Counted(int count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

struct Arguments {
  std::string device;
  int protocol = -1;
  std::uint32_t baud = 9600;
  bool sync = false;
  bool wait = false;
  std::vector<std::vector<unsigned char>> frames;
  double timeout = 0;  // seconds; 0 runs until Ctrl+C
  bool help = false;
};

double ParseTimeout(const std::string& value) {
  const std::optional<double> seconds = ParseNumberWord<double>(value);
  if (!seconds || *seconds <= 0 || *seconds > kMaxTimeoutSeconds) {
    throw UsageError{"--timeout takes seconds, more than 0 and at most 86400, not '" + value + "'"};
  }
  return *seconds;
}

Arguments Parse(const std::vector<std::string>& words, int input) {
  static constexpr std::string_view kFlags[] = {"--sync", "--wait"};
  static constexpr std::string_view kValued[] = {"--device", "--protocol", "--baud", "--send",
                                                 "--timeout"};
  const ScannedWords scanned = ScanWords(words, "serial", kFlags, kValued);
  if (!scanned.positional.empty()) {
    throw UsageError{"unexpected argument '" + scanned.positional.front() + "' for serial"};
  }
  Arguments arguments;
  arguments.help = scanned.help;
  int fromInput = 0;
  for (const ScannedWords::Option& option : scanned.options) {
    fromInput += option.name == "--send" && option.value == "-";
  }
  if (fromInput > 1) throw UsageError{"only one --send can read the standard input"};
  for (const ScannedWords::Option& option : scanned.options) {
    const std::string& value = option.value;
    if (option.name == "--sync") {
      arguments.sync = true;
    } else if (option.name == "--wait") {
      arguments.wait = true;
    } else if (option.name == "--device") {
      arguments.device = value;
    } else if (option.name == "--protocol") {
      if (value == "sysway") {
        arguments.protocol = kProtcolSysway;
      } else if (value == "fins") {
        arguments.protocol = kProtcolFins;
      } else {
        throw UsageError{"unknown protocol '" + value + "' (sysway or fins)"};
      }
    } else if (option.name == "--baud") {
      const std::optional<std::uint32_t> baud = ParseNumberWord<std::uint32_t>(value);
      if (!baud || *baud == 0) throw UsageError{"--baud takes a rate, not '" + value + "'"};
      arguments.baud = *baud;
    } else if (option.name == "--send") {
      arguments.frames.push_back(ReadFrame(value, input));
    } else {
      arguments.timeout = ParseTimeout(value);
    }
  }
  if (!arguments.help && arguments.device.empty()) throw UsageError{"serial needs --device PATH"};
  if (!arguments.help && arguments.protocol < 0) {
    throw UsageError{"serial needs --protocol sysway|fins"};
  }
  return arguments;
}

// Waits for Ctrl+C, the deadline or `done`, whichever comes first.
template <class Done>
void WaitUntil(std::chrono::steady_clock::time_point deadline, bool bounded, Done done) {
  while (!g_stop && !done() && (!bounded || std::chrono::steady_clock::now() < deadline)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Answers come on the receive thread and can arrive before the send that asked for them
// has returned; held answers wait until the send's own line is out. Every line is flushed at
// once, as it is a record of what the line did and when.
class Transcript {
 public:
  explicit Transcript(CliOutput& out) : out_(out) {}

  void HoldAnswers() {
    const std::lock_guard<std::mutex> lock(mutex_);
    holding_ = true;
  }
  // A line of the main thread; answers held behind it follow it. Throws the OutputError of
  // a failed write, its own or an answer's, as every command line's output does.
  void Line(const std::string& line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    out_ << line << '\n';
    for (const std::string& answer : held_) out_ << answer << '\n';
    held_.clear();
    holding_ = false;
    out_.Flush();
  }
  // On the receive thread, which cannot end the run: a failed write ends the waits instead.
  void Answer(const std::string& line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (holding_) {
      held_.push_back(line);
    } else {
      out_ << line << '\n' << std::flush;
    }
  }
  // A write failed: nothing more can be reported, so there is no point in waiting.
  bool Failed() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return !out_;
  }

 private:
  CliOutput& out_;
  std::mutex mutex_;
  bool holding_ = false;
  std::vector<std::string> held_;
};

SerkitSendResult SendFrame(Serkit& link, const Arguments& arguments,
                           const std::vector<unsigned char>& frame) {
  const int count = static_cast<int>(frame.size());
  if (arguments.protocol == kProtcolFins) {
    return arguments.wait ? link.SendFinsWait(frame.data(), count)
                          : link.SendFins(frame.data(), count);
  }
  return arguments.wait ? link.SendSyswayWait(frame.data(), count)
                        : link.SendSysway(frame.data(), count);
}

// Synchronises, sends the frames and waits for the answers, until Ctrl+C, the timeout, a
// hang-up or a transcript that cannot be written; the status so far.
int Exchange(Serkit& link, const Arguments& arguments, Transcript& transcript) {
  const bool bounded = arguments.timeout > 0;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(arguments.timeout));
  // Nothing more can come once the line has hung up or the transcript cannot be written.
  const auto over = [&] { return link.LineHungUp() != 0 || transcript.Failed(); };

  int status = kCliOk;
  if (arguments.sync) {
    const SerkitSynchroResult synced = link.Synchro();
    transcript.Line("synchro " + SynchroText(synced));
    if (synced == kSynchroNoAnswer) status = kCliItemFailed;
  }
  for (const std::vector<unsigned char>& frame : arguments.frames) {
    if (over()) break;
    transcript.HoldAnswers();
    const SerkitSendResult sent = SendFrame(link, arguments, frame);
    transcript.Line("tx " + std::to_string(frame.size()) + " bytes: " + SendText(sent));
    if (sent < 0) status = kCliItemFailed;
    if (!arguments.wait || sent < 0) continue;
    WaitUntil(deadline, bounded, [&] { return link.ResponseReady() != 0 || over(); });
    if (link.ResponseReady() == 0) {
      transcript.Line("rx no answer");
      status = kCliItemFailed;
      continue;
    }
    std::vector<unsigned char> answer(kResponseBufferSize);
    const int length = link.ReadResponse(answer.data());
    transcript.Line("rx " + std::to_string(length) + " bytes: " + ToHex(answer.data(), length));
  }
  WaitUntil(deadline, bounded, over);
  return status;
}

// Runs the link as the arguments say; its transcript goes to `out`.
int RunLink(const Arguments& arguments, CliOutput& out, std::ostream& err) {
  Transcript transcript(out);
  Serkit link;
  link.SetDevicePath(arguments.device);
  link.SetProtcol(arguments.protocol);
  link.SetBaudRate(arguments.baud);
  link.SetOnRecv([&](int, const unsigned char* bytes, int count) {
    transcript.Answer("rx " + std::to_string(count) + " bytes: " + ToHex(bytes, count));
  });
  if (const SerkitOpenResult opened = link.Open(); opened != kOpenDone) {
    const std::string reason = link.OpenError();
    err << "sumlet: cannot open " << arguments.device << ": " << OpenText(opened)
        << (reason.empty() ? "" : ": " + reason) << '\n';
    return kCliUsageError;
  }

  int status = kCliOk;
  {
    const StopSignals stopSignals;
    status = Exchange(link, arguments, transcript);
    link.Close();
  }

  if (link.LineHungUp() != 0) {
    transcript.Line("line hung up");
    status = kCliItemFailed;
  }
  if (const int dropped = link.DroppedSends(); dropped > 0) {
    transcript.Line("tx dropped: " + Counted(dropped, "frame") + " not sent whole");
    status = kCliItemFailed;
  }
  if (const int dropped = link.DroppedAnswers(); dropped > 0) {
    transcript.Line("rx dropped: " + Counted(dropped, "answer") +
                    " cut off by a pause or longer than " + std::to_string(kResponseBufferSize) +
                    " bytes");
  }
  return status;
}

}  // namespace

std::string SerialCliUsage() {
  return std::string(kUsage);
}

int RunSerialCli(const std::vector<std::string>& args, int input, CliOutput& out,
                 std::ostream& err) {
  return RunCommand(out, err, kUsage, [&] {
    const Arguments arguments = Parse(args, input);
    if (arguments.help) {
      out << kUsage;
      return kCliOk;
    }
    return RunLink(arguments, out, err);
  });
}

}  // namespace sumlet
