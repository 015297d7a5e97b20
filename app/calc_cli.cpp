#include "app/calc_cli.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>

#include "engine/engine_errors.h"
#include "engine/maths_parser.h"
#include "pad/evaluate_line.h"
#include "pad/form_state.h"
#include "pad/memory_pad.h"
#include "pad/pad_controller.h"
#include "pad/pad_services.h"
#include "pad/text_code_page.h"

namespace sumlet {
namespace {

constexpr std::string_view kUsage =
    "Usage:\n"
    "  sumlet calc [--hex] [--bin] [--no-dec] [--sepa] [--set NAME=TEXT]... [--loop MIN:MAX]\n"
    "              [--value] [--] [EXPR...]\n"
    "      Evaluate each EXPR, or each line of standard input when no EXPR is given, as the\n"
    "      calculator's pad does, and print the line the pad writes below it: \"=3\",\n"
    "      \"=255(0xFF)\", \"= 0.500000\", \"有効桁数オーバー\", or \"error: MESSAGE\".\n"
    "      A line the pad does not evaluate (empty, or beginning with \"=\") gives an empty\n"
    "      line.\n"
    "\n"
    "  --hex             add the hexadecimal part to an integer result (\"=255(0xFF)\")\n"
    "  --bin             add the binary part (\"=5(0b0101)\")\n"
    "  --no-dec          leave out the decimal part\n"
    "  --sepa            group the decimal part in thousands (the locale's separator)\n"
    "  --set NAME=TEXT   the text of the panel field for variable NAME (a, c, y, z, m or n);\n"
    "                    it is read as an integer at each evaluation; unset fields are \"0\"\n"
    "  --loop MIN:MAX    evaluate each line for i = MIN ... MAX (the panel's Min and Max\n"
    "                    texts) and print the loop's lines \"i=1: =1\" ... or its message\n"
    "  --value           print the value in the shortest form that reads back to the same\n"
    "                    double (\"0.5\") instead of the result line\n"
    "\n"
    "\"--\" ends the options; a word with a minus before a digit or a point, such as -1, is\n"
    "never an option. \"i\" keeps the value of the last loop pass; \"j\" is always 0.\n"
    "Exit status: 0 every line evaluated, 1 some line failed (an error line, or a loop that\n"
    "wrote a message or stopped early instead of all its lines), 2 bad usage.\n";

// The panel fields in FormState::fields order.
constexpr std::array<std::string_view, 6> kFieldNames = {"a", "c", "y", "z", "m", "n"};
constexpr std::array<const char*, TMathsParser::kVariables> kPadNames = {"a", "c", "y", "z",
                                                                         "m", "n", "i", "j"};

// Enough lines per read(2) that a pipe full of lines costs one read and one write per chunk.
constexpr std::size_t kChunkBytes = 64 * 1024;
// Output is handed on early when a chunk's answers grow this large (loops write many lines).
constexpr std::size_t kOutputBytes = 256 * 1024;

struct Arguments {
  std::vector<std::string> positional;
  FormState form;
  bool loop = false;
  bool value = false;
  bool help = false;
};

void setField(FormState& form, const std::string& assignment) {
  const std::size_t equals = assignment.find('=');
  if (equals == std::string::npos) {
    throw UsageError{"--set takes NAME=TEXT, not '" + assignment + "'"};
  }
  const std::string_view name(assignment.data(), equals);
  for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
    if (kFieldNames[i] == name) {
      form.fields[i] = assignment.substr(equals + 1);
      return;
    }
  }
  throw UsageError{"--set names no panel field (a, c, y, z, m, n): '" + std::string(name) + "'"};
}

// MIN and MAX are field texts, parsed when the loop runs; only the colon is checked here.
void setLoop(FormState& form, const std::string& range) {
  const std::size_t colon = range.find(':');
  if (colon == std::string::npos) throw UsageError{"--loop takes MIN:MAX, not '" + range + "'"};
  form.min = range.substr(0, colon);
  form.max = range.substr(colon + 1);
}

Arguments parseArguments(const std::vector<std::string>& words) {
  static constexpr std::string_view kFlags[] = {"--hex", "--bin", "--no-dec", "--sepa", "--value"};
  static constexpr std::string_view kValued[] = {"--set", "--loop"};
  const ScannedWords scanned = scanWords(words, "calc", kFlags, kValued);
  Arguments result;  // FormState starts as the calculator does: dec only, fields "0"
  result.positional = scanned.positional;
  result.help = scanned.help;
  for (const ScannedWords::Option& option : scanned.options) {
    if (option.name == "--hex") {
      result.form.hex = true;
    } else if (option.name == "--bin") {
      result.form.bin = true;
    } else if (option.name == "--no-dec") {
      result.form.dec = false;
    } else if (option.name == "--sepa") {
      result.form.sepa = true;
    } else if (option.name == "--value") {
      result.value = true;
    } else if (option.name == "--set") {
      setField(result.form, option.value);
    } else {
      setLoop(result.form, option.value);
      result.loop = true;
    }
  }
  if (result.loop && result.value) throw UsageError{"--loop and --value cannot be combined"};
  return result;
}

// The loop's host: errors are collected, nothing waits to be pumped, Shift is up.
class CollectedErrors : public ErrorReport {
 public:
  void ShowError(const std::string& text) override { texts_.push_back(text); }
  std::vector<std::string>& texts() { return texts_; }

 private:
  std::vector<std::string> texts_;
};

class NoMessages : public MessagePump {
 public:
  void ProcessPendingMessages() override {}
};

class ShiftUp : public KeyboardState {
 public:
  bool ShiftPressed() const override { return false; }
};

class FixedForm : public FormSource {
 public:
  explicit FixedForm(const FormState& form) : form_(form) {}
  FormState ReadForm() const override { return form_; }

 private:
  const FormState& form_;
};

// One engine for the whole run, as the calculator has one.
class Calculator {
 public:
  explicit Calculator(const Arguments& arguments)
      : form_(arguments.form),
        // The locale is only looked at when the result needs its separator.
        separator_(form_.sepa ? LocaleThousandsSeparator() : std::string(",")),
        loop_(arguments.loop),
        value_(arguments.value),
        formSource_(form_) {
    for (int i = 1; i <= TMathsParser::kVariables; ++i) {
      engine_.SetVariableName(i, kPadNames[i - 1]);
      engine_.SetVariable(i, 0);
    }
    engine_.SetLanguage(1);
    if (loop_) codePage_ = std::make_unique<TextCodePage>(TextCodePage::Open("", nullptr));
  }

  // Appends what one input line gives to out; false when the line failed.
  bool evaluate(const std::string& line, std::string& out) {
    if (line.empty() || line[0] == '=') {
      out += '\n';
      return true;
    }
    if (loop_) return runLoop(line, out);
    try {
      if (value_) {
        out += formatNumber(EvaluateLineValue(engine_, line, form_));
      } else {
        out += EvaluateLine(engine_, line, form_, separator_);
      }
      out += '\n';
      return true;
    } catch (const Exception& error) {
      out += "error: ";
      out += error.Message();
      out += '\n';
      return false;
    }
  }

 private:
  // The loop button on a pad that holds the line with the caret at its end.
  bool runLoop(const std::string& line, std::string& out) {
    MemoryPad pad(line);
    const int given = pad.ControlLineCount();
    pad.SetCaret({given - 1, static_cast<int>(pad.Line(given - 1).size())});
    CollectedErrors errors;
    PadController controller(engine_, pad,
                             PadServices{errors, pump_, keyboard_, formSource_, *codePage_});
    controller.Button1Click();

    int end = pad.ControlLineCount();
    if (end > given && pad.Line(end - 1).empty()) --end;  // the loop's final empty line
    // Succeeded: wrote one "i=" line per pass and nothing else.
    bool good = end > given && errors.texts().empty();
    for (int k = given; k < end; ++k) {
      const std::string written = pad.Line(k);
      good = good && written.starts_with("i=");
      out += written;
      out += '\n';
    }
    for (const std::string& text : errors.texts()) {
      out += "error: ";
      out += text;
      out += '\n';
    }
    return good;
  }

  TMathsParser engine_;
  FormState form_;
  std::string separator_;
  bool loop_;
  bool value_;
  NoMessages pump_;
  ShiftUp keyboard_;
  FixedForm formSource_;
  std::unique_ptr<TextCodePage> codePage_;
};

struct ReadError {
  int number;
};

bool writeOut(std::ostream& out, std::string& text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  text.clear();
  return static_cast<bool>(out);
}

// Every complete line of a chunk is answered, then the answers are flushed before the next
// read: one read and one write per chunk, and nothing kept but the unfinished line.
bool evaluateStream(Calculator& calculator, int input, std::ostream& out) {
  std::unique_ptr<char[]> chunk(new char[kChunkBytes]);
  std::string line;
  std::string output;
  bool allGood = true;
  auto answer = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    allGood = calculator.evaluate(line, output) && allGood;
    line.clear();
    if (output.size() >= kOutputBytes) writeOut(out, output);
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
      answer();
      at = newline + 1;
    }
    line.append(at, end);
    writeOut(out, output);
    out.flush();
  }
  if (!line.empty()) answer();  // a last line without a line break
  writeOut(out, output);
  return allGood;
}

int run(const std::vector<std::string>& args, int input, std::ostream& out) {
  const Arguments arguments = parseArguments(args);
  if (arguments.help) {
    out << kUsage;
    return kCliOk;
  }
  Calculator calculator(arguments);
  bool allGood = true;
  if (arguments.positional.empty()) {
    allGood = evaluateStream(calculator, input, out);
  } else {
    std::string output;
    for (const std::string& expression : arguments.positional) {
      allGood = calculator.evaluate(expression, output) && allGood;
      if (output.size() >= kOutputBytes) writeOut(out, output);
    }
    writeOut(out, output);
  }
  return allGood ? kCliOk : kCliItemFailed;
}

}  // namespace

std::string calcCliUsage() {
  return std::string(kUsage);
}

int runCalcCli(const std::vector<std::string>& args, int input, std::ostream& out,
               std::ostream& err) {
  try {
    const int status = run(args, input, out);
    out.flush();
    if (!out) {
      err << "sumlet: cannot write the output\n";
      return kCliItemFailed;
    }
    return status;
  } catch (const UsageError& error) {
    err << "sumlet: " << error.reason << '\n' << kUsage;
    return kCliUsageError;
  } catch (const ReadError& error) {
    out.flush();
    err << "sumlet: cannot read standard input: " << std::strerror(error.number) << '\n';
    return kCliItemFailed;
  } catch (const std::exception& error) {
    // Not a calculator error: a fault of ours or the system (such as memory).
    out.flush();
    err << "sumlet: internal error: " << error.what() << '\n';
    return kCliItemFailed;
  }
}

}  // namespace sumlet
