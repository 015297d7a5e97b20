#include "app/serial_cli.h"

#include <signal.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <mutex>
#include <ostream>
#include <string_view>
#include <thread>

#include "plclink/serkit.h"

namespace sumlet {
namespace {

constexpr std::string_view kUsage =
    "Usage:\n"
    "  sumlet serial --device PATH --protocol sysway|fins [--baud N] [--sync] [--wait]\n"
    "                [--send HEX]... [--timeout SECONDS]\n"
    "      Opens the serial link to a controller (a device such as /dev/ttyUSB0), sends each\n"
    "      frame given in hexadecimal and prints every answer as \"rx <n> bytes: <HEX>\".\n"
    "      --sync     synchronises a FINS link first and prints the result code\n"
    "      --wait     holds the answer to each frame and prints it after the send\n"
    "      --timeout  ends after SECONDS; without it the program runs until Ctrl+C\n"
    "Exit status: 0 done, 1 a send was refused, 2 bad usage or a link that cannot be opened.\n";

std::atomic<bool> g_stop{false};

void Stop(int) {
  g_stop = true;
}

std::string ToHex(const unsigned char* bytes, int count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

// Hexadecimal digits in pairs; blanks between them are allowed.
std::vector<unsigned char> FromHex(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c != ' ') digits += c;
  }
  std::vector<unsigned char> bytes;
  if (digits.empty() || digits.size() % 2 != 0) {
    throw UsageError{"bad hexadecimal '" + text + "': it needs pairs of digits"};
  }
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data() + i, digits.data() + i + 2, value, 16);
    if (error != std::errc() || end != digits.data() + i + 2) {
      throw UsageError{"bad hexadecimal '" + text + "'"};
    }
    bytes.push_back(static_cast<unsigned char>(value));
  }
  return bytes;
}

std::string OpenResult(int code) {
  switch (code) {
    case -1:
      return "-1, already open";
    case -2:
      return "-2, the device cannot be opened";
    case -3:
      return "-3, the queue sizes were refused";
    case -4:
      return "-4, the line settings were refused";
    default:
      return std::to_string(code);
  }
}

std::string SendResult(int code) {
  switch (code) {
    case 1:
      return "1, written";
    case 0:
      return "0, under way";
    case -2:
      return "-2, not a send of this protocol";
    case -3:
      return "-3, not open";
    default:
      return std::to_string(code);
  }
}

std::string SynchroResult(int code) {
  switch (code) {
    case 0:
      return "0, answered";
    case -1:
      return "-1, no answer";
    case -2:
      return "-2, Sysway needs no synchronisation";
    case -3:
      return "-3, not open";
    default:
      return std::to_string(code);
  }
}

struct Arguments {
  std::string device;
  int protocol = -1;
  std::uint32_t baud = 9600;
  bool sync = false;
  bool wait = false;
  std::vector<std::vector<unsigned char>> frames;
  double timeout = -1;
  bool help = false;
};

Arguments Parse(const std::vector<std::string>& words) {
  static constexpr std::string_view kFlags[] = {"--sync", "--wait"};
  static constexpr std::string_view kValued[] = {"--device", "--protocol", "--baud", "--send",
                                                 "--timeout"};
  const ScannedWords scanned = scanWords(words, "serial", kFlags, kValued);
  if (!scanned.positional.empty()) {
    throw UsageError{"unexpected argument '" + scanned.positional.front() + "' for serial"};
  }
  Arguments arguments;
  arguments.help = scanned.help;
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
        arguments.protocol = 0;
      } else if (value == "fins") {
        arguments.protocol = 1;
      } else {
        throw UsageError{"unknown protocol '" + value + "' (sysway or fins)"};
      }
    } else if (option.name == "--baud") {
      const auto [end, error] =
          std::from_chars(value.data(), value.data() + value.size(), arguments.baud);
      if (error != std::errc() || end != value.data() + value.size() || arguments.baud == 0) {
        throw UsageError{"--baud takes a rate, not '" + value + "'"};
      }
    } else if (option.name == "--send") {
      arguments.frames.push_back(FromHex(value));
    } else {
      const auto [end, error] =
          std::from_chars(value.data(), value.data() + value.size(), arguments.timeout);
      if (error != std::errc() || end != value.data() + value.size() || arguments.timeout < 0) {
        throw UsageError{"--timeout takes seconds, not '" + value + "'"};
      }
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
// has returned; held answers wait until the send's own line is out.
class Transcript {
 public:
  explicit Transcript(std::ostream& out) : out_(out) {}

  void HoldAnswers() {
    const std::lock_guard<std::mutex> lock(mutex_);
    holding_ = true;
  }
  // A line of the main thread; answers held behind it follow it.
  void Line(const std::string& line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    out_ << line << '\n';
    for (const std::string& answer : held_) out_ << answer << '\n';
    out_ << std::flush;
    held_.clear();
    holding_ = false;
  }
  void Answer(const std::string& line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (holding_) {
      held_.push_back(line);
    } else {
      out_ << line << '\n' << std::flush;
    }
  }

 private:
  std::ostream& out_;
  std::mutex mutex_;
  bool holding_ = false;
  std::vector<std::string> held_;
};

}  // namespace

std::string serialCliUsage() {
  return std::string(kUsage);
}

int runSerialCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Arguments arguments;
  try {
    arguments = Parse(args);
  } catch (const UsageError& error) {
    err << "sumlet: " << error.reason << '\n' << kUsage;
    return kCliUsageError;
  }
  if (arguments.help) {
    out << kUsage;
    return kCliOk;
  }

  Transcript transcript(out);
  Serkit link;
  link.SetDevicePath(arguments.device);
  link.SetProtcol(arguments.protocol);
  link.SetBaudRate(arguments.baud);
  link.SetOnRecv([&](int, const unsigned char* bytes, int count) {
    transcript.Answer("rx " + std::to_string(count) + " bytes: " + ToHex(bytes, count));
  });
  if (const int opened = link.Open(); opened != 0) {
    err << "sumlet: cannot open " << arguments.device << ": " << OpenResult(opened) << '\n';
    return kCliUsageError;
  }

  g_stop = false;
  struct sigaction stop {};
  stop.sa_handler = Stop;
  struct sigaction previousInt {
  }, previousTerm{};
  sigaction(SIGINT, &stop, &previousInt);
  sigaction(SIGTERM, &stop, &previousTerm);
  const bool bounded = arguments.timeout >= 0;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(bounded ? arguments.timeout : 0));

  int status = kCliOk;
  if (arguments.sync) transcript.Line("synchro " + SynchroResult(link.Synchro()));
  for (const std::vector<unsigned char>& frame : arguments.frames) {
    const int count = static_cast<int>(frame.size());
    int sent = 0;
    transcript.HoldAnswers();
    if (arguments.protocol == 1) {
      sent = arguments.wait ? link.SendFinsWait(frame.data(), count)
                            : link.SendFins(frame.data(), count);
    } else {
      sent = arguments.wait ? link.SendSyswayWait(frame.data(), count)
                            : link.SendSysway(frame.data(), count);
    }
    transcript.Line("tx " + std::to_string(count) + " bytes: " + SendResult(sent));
    if (sent < 0) status = kCliItemFailed;
    if (arguments.wait && sent >= 0) {
      WaitUntil(deadline, bounded, [&] { return link.ResponseReady() != 0; });
      if (link.ResponseReady() != 0) {
        std::vector<unsigned char> answer(kResponseBufferSize);
        const int length = link.ReadResponse(answer.data());
        transcript.Line("rx " + std::to_string(length) + " bytes: " + ToHex(answer.data(), length));
      }
    }
  }
  WaitUntil(deadline, bounded, [] { return false; });
  link.Close();
  sigaction(SIGINT, &previousInt, nullptr);
  sigaction(SIGTERM, &previousTerm, nullptr);
  return status;
}

}  // namespace sumlet
