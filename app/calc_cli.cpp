#include "app/calc_cli.h"

#include <exception>
#include <optional>
#include <ostream>
#include <string_view>

#include "base/texts.h"
#include "engine/engine_errors.h"
#include "engine/maths_parser.h"
#include "pad/evaluate_line.h"
#include "pad/form_state.h"
#include "pad/loop.h"
#include "pad/pad_controller.h"
#include "pad/pad_engine.h"
#include "pad/pad_services.h"

namespace sumlet {
namespace {

constexpr std::string_view kUsage =
    "Usage:\n"
    "  sumlet calc [--lang ja|en] [--hex] [--bin] [--no-dec] [--sepa] [--set NAME=TEXT]...\n"
    "              [--loop MIN:MAX] [--value] [--] [EXPR...]\n"
    "      Evaluate each EXPR, or each line of standard input when no EXPR is given, as the\n"
    "      calculator's pad does, and print the line the pad writes below it: \"=3\",\n"
    "      \"=255(0xFF)\", \"= 0.500000\", \"Too many digits\" (in Japanese with --lang ja or\n"
    "      a Japanese locale), or \"error: MESSAGE\".\n"
    "      A line the pad does not evaluate (empty, or beginning with \"=\") gives an empty\n"
    "      line; every input line gives at least one line of output.\n"
    "\n"
    "  --lang ja|en      the language of the messages; without it Japanese when the first of\n"
    "                    LC_ALL, LC_MESSAGES and LANG that is set begins with \"ja\", else\n"
    "                    English\n"
    "  --hex             add the hexadecimal part to an integer result (\"=255(0xFF)\")\n"
    "  --bin             add the binary part (\"=5(0b0101)\")\n"
    "  --no-dec          leave out the decimal part\n"
    "  --sepa            group the decimal part in thousands (the locale's separator)\n"
    "  --set NAME=TEXT   the text of the panel field for variable NAME (a, c, y, z, m or n);\n"
    "                    it is read as an integer at each evaluation; unset fields are \"0\"\n"
    "  --loop MIN:MAX    evaluate each line for i = MIN ... MAX (the panel's Min and Max\n"
    "                    texts) and print the loop's lines \"i=1: =1\" ... or its message;\n"
    "                    MIN and MAX are checked first, for every line\n"
    "  --value           print the value in the shortest form that reads back to the same\n"
    "                    double (\"0.5\") instead of the result line\n"
    "\n"
    "\"--\" ends the options; a word with a minus before a digit or a point, such as -1, is\n"
    "never an option. \"i\" keeps the value of the last loop pass; \"j\" is always 0.\n"
    "Exit status: 0 every line evaluated, 1 some line failed (an error line, or a loop that\n"
    "wrote a message or stopped early instead of all its lines) or the input could not be\n"
    "read or the output not written, 2 bad usage.\n";

struct Arguments {
  std::vector<std::string> positional;
  int language = texts::kEnglish;
  FormState form;
  bool loop = false;
  bool value = false;
  bool help = false;
};

void SetField(FormState& form, const std::string& assignment) {
  const std::size_t equals = assignment.find('=');
  if (equals == std::string::npos) {
    throw UsageError{"--set takes NAME=TEXT, not '" + assignment + "'"};
  }
  const std::string_view name(assignment.data(), equals);
  // The panel's fields feed the first variables, in their order.
  for (std::size_t i = 0; i < form.fields.size(); ++i) {
    if (kPadVariableNames[i] == name) {
      form.fields[i] = assignment.substr(equals + 1);
      return;
    }
  }
  throw UsageError{"--set names no panel field (a, c, y, z, m, n): '" + std::string(name) + "'"};
}

// MIN and MAX are field texts, parsed when the loop runs; only the colon is checked here.
void SetLoop(FormState& form, const std::string& range) {
  const std::size_t colon = range.find(':');
  if (colon == std::string::npos) throw UsageError{"--loop takes MIN:MAX, not '" + range + "'"};
  form.min = range.substr(0, colon);
  form.max = range.substr(colon + 1);
}

Arguments ParseArguments(const std::vector<std::string>& words) {
  static constexpr std::string_view kFlags[] = {"--hex", "--bin", "--no-dec", "--sepa", "--value"};
  static constexpr std::string_view kValued[] = {"--lang", "--set", "--loop"};
  const ScannedWords scanned = ScanWords(words, "calc", kFlags, kValued);
  Arguments result;  // FormState starts as the calculator does: dec only, fields "0"
  result.language = texts::LanguageFromEnvironment();
  result.positional = scanned.positional;
  result.help = scanned.help;
  for (const ScannedWords::Option& option : scanned.options) {
    if (option.name == "--lang") {
      result.language = ParseLanguageOption(option.value);
    } else if (option.name == "--hex") {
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
      SetField(result.form, option.value);
    } else {
      SetLoop(result.form, option.value);
      result.loop = true;
    }
  }
  if (result.loop && result.value) throw UsageError{"--loop and --value cannot be combined"};
  return result;
}

// The line printed for an error of an evaluated line. The loop prints what the button writes
// below the line, or the reason where it reports or stops silently; a plain line always
// gives the error's own message, also where the pad would write a line of its own.
std::string ErrorLine(const Exception& error, bool loop) {
  if (!loop) return "error: " + error.Message();
  const ErrorAnswer answer = AnswerToError(error, PadCommand::kLoop);
  if (answer.action == ErrorAnswer::Action::kWriteLine) return answer.text;
  return "error: " + answer.text;
}

// The form never changes while the command runs.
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
    // The engine's, the toolkit's and the pad's texts in one language.
    texts::SetProgramLanguage(arguments.language);
    SetUpPadEngine(engine_, arguments.language);
    // The fields are read once; a field that is no integer fails every evaluated line.
    try {
      values_ = ReadPanelValues(form_);
    } catch (const Exception&) {
      fieldError_ = std::current_exception();
    }
  }

  // Writes what one input line gives to out, at least one line; false when it failed.
  bool Evaluate(const std::string& line, std::ostream& out) {
    if (loop_) return RunLoop(line, out);
    if (!IsLineToEvaluate(line)) {
      out << '\n';
      return true;
    }
    try {
      if (fieldError_) std::rethrow_exception(fieldError_);
      if (value_) {
        out << FormatNumber(EvaluateLineValue(engine_, line, values_)) << '\n';
      } else {
        result_.clear();
        AppendResultLine(result_, engine_, line, form_, values_, separator_);
        result_ += '\n';
        out << result_;
      }
      return true;
    } catch (const Exception& error) {
      out << ErrorLine(error, loop_) << '\n';
      return false;
    }
  }

 private:
  // The loop button with the line under the caret: its lines, or what it writes or
  // reports instead.
  bool RunLoop(const std::string& line, std::ostream& out) {
    try {
      // Checked before the line is looked at, as the button does.
      if (const std::optional<std::string> refusal = LoopRangeRefusal(form_)) {
        out << *refusal << '\n';
        return false;
      }
    } catch (const Exception& error) {
      out << "error: " << ErrorReportText(error.Message()) << '\n';
      return false;
    }
    if (!IsLineToEvaluate(line)) {
      out << '\n';
      return true;
    }
    try {
      RunLoopPasses(engine_, line, formSource_,
                    [&out](const std::string& text) { out << text << '\n'; });
      return true;
    } catch (const Exception& error) {
      out << ErrorLine(error, loop_) << '\n';
      return false;
    }
  }

  TMathsParser engine_;
  FormState form_;
  PanelValues values_{};
  std::exception_ptr fieldError_;
  std::string result_;  // the line being written, its buffer kept from line to line
  std::string separator_;
  bool loop_;
  bool value_;
  FixedForm formSource_;
};

int Run(const std::vector<std::string>& args, int input, CliOutput& out) {
  const Arguments arguments = ParseArguments(args);
  if (arguments.help) {
    out << kUsage;
    return kCliOk;
  }
  Calculator calculator(arguments);
  bool allGood = true;
  auto answer = [&](const std::string& line) {
    allGood = calculator.Evaluate(line, out) && allGood;
  };
  if (arguments.positional.empty()) {
    AnswerLines(input, out, answer);
  } else {
    for (const std::string& expression : arguments.positional) answer(expression);
  }
  return allGood ? kCliOk : kCliItemFailed;
}

}  // namespace

std::string CalcCliUsage() {
  return std::string(kUsage);
}

int RunCalcCli(const std::vector<std::string>& args, int input, CliOutput& out, std::ostream& err) {
  return RunCommand(out, err, kUsage, [&] { return Run(args, input, out); });
}

}  // namespace sumlet
