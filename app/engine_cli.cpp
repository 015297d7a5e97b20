/*
 * Runs one engine subcommand from its words, the subcommand's name first. Dispatch checks that
 * name, ParseArguments sorts the remaining words, and a Run function converts the operands,
 * prepares its own TMathsParser and prints the answer. Failures take two paths: a UsageError
 * travels up to RunCommand and gives exit status 2, while an engine Exception caught by Reported
 * becomes an "error: " line and status 1. Operands are therefore converted before Reported is
 * entered. Only eval reads input lines, and it uses one parser for all its expressions.
 */
#include "app/engine_cli.h"

#include <optional>
#include <ostream>
#include <span>
#include <string_view>
#include <utility>

#include "base/errors.h"
#include "engine/engine_texts.h"
#include "engine/maths_parser.h"
#include "pad/pad_engine.h"
#include "pad/typed_text.h"

namespace sumlet {
namespace {

constexpr std::string_view kUsage =
    "Usage:\n"
    "  sumlet eval [--lang ja|en] [--names N1,...,N8] [--set NAME=VALUE]... [--] [EXPR...]\n"
    "      Evaluate each EXPR, or each line of standard input when no EXPR is given.\n"
    "      The variables are a,c,y,z,m,n,i,j (or --names), all 0 unless --set gives a value.\n"
    "  sumlet root [--lang ja|en] [--] EXPR X1 X2 TOL\n"
    "      Root of EXPR in x between X1 and X2 by bisection, then iterations=N.\n"
    "  sumlet integrate [--lang ja|en] [--] EXPR A B N\n"
    "      Integral of EXPR in x from A to B with N intervals (adaptive Simpson's rule).\n"
    "  sumlet optimum [--lang ja|en] [--] EXPR A B TOL max|min\n"
    "      Where EXPR in x has its maximum or minimum in [A, B], then iterations=N.\n"
    "  sumlet vars [--lang ja|en] [--] EXPR [EXCLUDED]\n"
    "      The eight variable names found in EXPR, joined by \",\", leaving out the\n"
    "      comma-separated names in EXCLUDED.\n"
    "  sumlet help [--lang ja|en]\n"
    "      The engine's help text.\n"
    "  sumlet --help | -h\n"
    "      This text.\n"
    "\n"
    "--lang ja|en chooses the language of the messages and the help; without it they are\n"
    "Japanese when the first of LC_ALL, LC_MESSAGES and LANG that is set begins with \"ja\",\n"
    "else English.\n"
    "\"--\" ends the options, so that an expression may begin with a minus:\n"
    "  sumlet eval -- -2**2\n"
    "A word such as -1 or -.5 (a minus before a digit or a point) is never an option.\n"
    "Exit status: 0 success, 1 some item failed (printed as \"error: MESSAGE\") or the input\n"
    "could not be read or the output not written, 2 bad usage.\n";

// Separate bits, so that a subcommand's options combine with "|": eval allows 1 | 2 | 4 = 7, the
// others 1.
enum OptionFlags : unsigned {
  kLangOption = 1u << 0,
  kNamesOption = 1u << 1,
  kSetOption = 1u << 2,
};

struct Arguments {
  std::vector<std::string> positional;
  int language = texts::kEnglish;
  // Unset differs from empty: "--names=" counts as given and leaves all eight variables without a
  // name.
  std::optional<std::string> names;
  // Kept as typed, because a name can only be looked up once --names has taken effect. The order
  // is kept too, so the last of two assignments to one variable wins.
  std::vector<std::string> sets;
  bool help = false;
};

// An option left out of `allowed` never enters `valued`, so ScanWords refuses it as unknown. That
// is how "root --set a=1" becomes a usage error.
Arguments ParseArguments(std::span<const std::string> words, const std::string& command,
                         unsigned allowed) {
  std::vector<std::string_view> valued;
  if (allowed & kLangOption) valued.push_back("--lang");
  if (allowed & kNamesOption) valued.push_back("--names");
  if (allowed & kSetOption) valued.push_back("--set");
  ScannedWords scanned = ScanWords(words, command, {}, valued);
  Arguments result;
  result.language = texts::LanguageFromEnvironment();
  result.positional = std::move(scanned.positional);
  result.help = scanned.help;
  for (ScannedWords::Option& option : scanned.options) {
    if (option.name == "--lang") {
      result.language = ParseLanguageOption(option.value);
    } else if (option.name == "--names") {
      result.names = std::move(option.value);
    } else {
      // Only --set can get here, as ScanWords lets no other name through; a new option needs its
      // own branch above.
      result.sets.push_back(std::move(option.value));
    }
  }
  return result;
}

// The whole word must be a finite number: "1e5" passes, while "1x", "inf" and "1e999" are usage
// errors.
double ParseNumber(const std::string& text, std::string_view what) {
  if (const std::optional<double> value = ParseNumberWord<double>(text)) return *value;
  throw UsageError{std::string(what) + " is not a number: '" + text + "'"};
}

// No rounding or cutting off: "10" passes, but "10.0" is refused because reading stops at the
// point.
int ParseInteger(const std::string& text, std::string_view what) {
  if (const std::optional<int> value = ParseNumberWord<int>(text)) return *value;
  throw UsageError{std::string(what) + " is not an integer: '" + text + "'"};
}

// Both bounds are inclusive. `operands` appears only in the message for too few arguments, which
// is why help, with a least count of 0, can pass an empty text.
void RequireCount(const Arguments& arguments, const std::string& command, std::size_t least,
                  std::size_t most, std::string_view operands) {
  const std::size_t n = arguments.positional.size();
  if (n < least) throw UsageError{command + " needs " + std::string(operands)};
  if (n > most) throw UsageError{"too many arguments for " + command};
}

// Runs one item; an engine error becomes its "error: " line.
template <class Body>
int Reported(std::ostream& out, Body&& body) {
  // Only Exception is caught, so a UsageError thrown in the body would still reach RunCommand. The
  // bodies compute their value before they print, so an error line replaces the result and never
  // follows half of one.
  try {
    body();
    return kCliOk;
  } catch (const Exception& error) {
    out << "error: " << error.Message() << '\n';
    return kCliItemFailed;
  }
}

// The numerical methods work on the single variable "x".
void UseVariableX(TMathsParser& parser, const Arguments& arguments) {
  // Variables are numbered from 1. The other seven names are blanked, so x is the only name left.
  parser.SetVariableName(1, "x");
  for (int i = 2; i <= TMathsParser::kVariables; ++i) parser.SetVariableName(i, "");
  parser.SetLanguage(arguments.language);
}

// Empty pieces keep their place: "p,,q" gives "p", "" and "q", so q names the third variable. An
// empty text gives one empty name.
std::vector<std::string> SplitNames(const std::string& text) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    // At the last piece `comma` is npos, and the huge count that results makes substr take the
    // rest of the text.
    names.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // With more than eight refused here, the resize in RunEval can only add names, never drop one.
  if (names.size() > static_cast<std::size_t>(TMathsParser::kVariables)) {
    throw UsageError{"--names takes 1 to 8 names, not " + std::to_string(names.size())};
  }
  return names;
}

bool EvaluateOne(TMathsParser& parser, const std::string& expression, std::ostream& out) {
  return Reported(out, [&] {
           parser.SetExpression(TypedAsAscii(expression));
           out << FormatNumber(parser.GetDoubleValue()) << '\n';
         }) == kCliOk;
}

int RunEval(const Arguments& arguments, int input, CliOutput& out) {
  TMathsParser parser;
  SetUpPadEngine(parser, arguments.language);
  if (arguments.names) {
    std::vector<std::string> names = SplitNames(*arguments.names);
    // Padding with empty names replaces the default ones: after "--names p,q" variables 3 to 8
    // have no name. It also keeps names[i - 1] in range.
    names.resize(TMathsParser::kVariables);
    for (int i = 1; i <= TMathsParser::kVariables; ++i) parser.SetVariableName(i, names[i - 1]);
  }
  for (const std::string& assignment : arguments.sets) {
    const std::size_t equals = assignment.find('=');
    // An empty name is refused here because it would match a variable that --names left blank.
    // Only the first "=" splits, so "a=b=1" fails later, with "b=1" as the value that is no
    // number.
    if (equals == std::string::npos || equals == 0) {
      throw UsageError{"--set takes NAME=VALUE, not '" + assignment + "'"};
    }
    const std::string name = assignment.substr(0, equals);
    const double value = ParseNumber(assignment.substr(equals + 1), "the value of " + name);
    // 0 means not found, as the variables start at 1. The search stops at the first match, so of
    // two equal names the earlier one gets the value.
    int index = 0;
    for (int i = 1; i <= TMathsParser::kVariables && index == 0; ++i) {
      if (parser.VariableName(i) == name) index = i;
    }
    if (index == 0) throw UsageError{"--set names no variable: '" + name + "'"};
    parser.SetVariable(index, value);
  }

  bool allGood = true;
  auto answer = [&](const std::string& expression) {
    // The call must stay left of &&: the other way round, the first failure would keep later
    // expressions from being evaluated.
    allGood = EvaluateOne(parser, expression, out) && allGood;
  };
  if (arguments.positional.empty()) {
    // Empty lines are not skipped; they go to the engine like any other expression.
    AnswerLines(input, out, answer);
  } else {
    for (const std::string& expression : arguments.positional) answer(expression);
  }
  return allGood ? kCliOk : kCliItemFailed;
}

int RunRoot(const Arguments& arguments, std::ostream& out) {
  RequireCount(arguments, "root", 4, 4, "EXPR X1 X2 TOL");
  const auto& p = arguments.positional;
  const double x1 = ParseNumber(p[1], "X1");
  const double x2 = ParseNumber(p[2], "X2");
  const double tolerance = ParseNumber(p[3], "TOL");
  TMathsParser parser;
  UseVariableX(parser, arguments);
  return Reported(out, [&] {
    // The search must finish before IterationCount is read, hence the separate statement.
    const double root = parser.FindRoot(p[0], x1, x2, tolerance);
    out << FormatNumber(root) << "\niterations=" << parser.IterationCount() << '\n';
  });
}

int RunIntegrate(const Arguments& arguments, std::ostream& out) {
  RequireCount(arguments, "integrate", 4, 4, "EXPR A B N");
  const auto& p = arguments.positional;
  const double a = ParseNumber(p[1], "A");
  const double b = ParseNumber(p[2], "B");
  const int n = ParseInteger(p[3], "N");
  TMathsParser parser;
  UseVariableX(parser, arguments);
  return Reported(out, [&] { out << FormatNumber(parser.Integrate(p[0], a, b, n)) << '\n'; });
}

int RunOptimum(const Arguments& arguments, std::ostream& out) {
  RequireCount(arguments, "optimum", 5, 5, "EXPR A B TOL max|min");
  const auto& p = arguments.positional;
  const double a = ParseNumber(p[1], "A");
  const double b = ParseNumber(p[2], "B");
  const double tolerance = ParseNumber(p[3], "TOL");
  // The engine is given 1 for a maximum and -1 for a minimum. The match is exact, so "MAX" is a
  // usage error and 0 never gets past this chain.
  int direction = 0;
  if (p[4] == "max") {
    direction = 1;
  } else if (p[4] == "min") {
    direction = -1;
  } else {
    throw UsageError{"optimum takes max or min, not '" + p[4] + "'"};
  }
  TMathsParser parser;
  UseVariableX(parser, arguments);
  return Reported(out, [&] {
    const double x = parser.FindOptimumValue(p[0], a, b, tolerance, direction);
    out << FormatNumber(x) << "\niterations=" << parser.IterationCount() << '\n';
  });
}

int RunVars(const Arguments& arguments, std::ostream& out) {
  RequireCount(arguments, "vars", 1, 2, "EXPR");
  TMathsParser parser;
  // Blanked first, so that the names printed below come from DetectVariables and not from the
  // parser's starting state.
  for (int i = 1; i <= TMathsParser::kVariables; ++i) parser.SetVariableName(i, "");
  const auto& p = arguments.positional;
  parser.DetectVariables(p[0], p.size() > 1 ? p[1] : std::string());
  // Every variable gets its field, named or not, so the line has seven commas even when x is the
  // only name: "x,,,,,,,".
  for (int i = 1; i <= TMathsParser::kVariables; ++i) {
    if (i > 1) out << ',';
    out << parser.VariableName(i);
  }
  out << '\n';
  return kCliOk;
}

int RunHelp(const Arguments& arguments, std::ostream& out) {
  RequireCount(arguments, "help", 0, 0, "");
  TMathsParser parser;
  parser.SetLanguage(arguments.language);
  out << texts::ToLineFeeds(parser.HelpText()) << '\n';
  return kCliOk;
}

int Dispatch(const std::vector<std::string>& args, int input, CliOutput& out) {
  if (args.empty()) throw UsageError{"missing subcommand"};
  const std::string& command = args[0];
  if (command == "-h" || command == "--help") {
    if (args.size() > 1) throw UsageError{"too many arguments for " + command};
    out << kUsage;
    return kCliOk;
  }
  // A view into `args`, without a copy. The check for an empty list above makes begin() + 1 valid;
  // a lone subcommand gives an empty span.
  const std::span<const std::string> rest(args.begin() + 1, args.end());
  unsigned allowed = kLangOption;
  if (command == "eval") {
    allowed |= kNamesOption | kSetOption;
  } else if (command != "root" && command != "integrate" && command != "optimum" &&
             command != "help" && command != "vars") {
    // Refused before the options are scanned, so a mistyped subcommand is what gets reported, not
    // an option after it.
    throw UsageError{"unknown subcommand '" + command + "'"};
  }
  const Arguments arguments = ParseArguments(rest, command, allowed);
  // Comes before any operand count, so "root --help" prints the usage although its operands are
  // missing. A bad option still fails first, in ParseArguments.
  if (arguments.help) {
    out << kUsage;
    return kCliOk;
  }
  // The toolkit's errors follow the same language as the engine's own.
  texts::SetProgramLanguage(arguments.language);
  if (command == "eval") return RunEval(arguments, input, out);
  if (command == "root") return RunRoot(arguments, out);
  if (command == "integrate") return RunIntegrate(arguments, out);
  if (command == "optimum") return RunOptimum(arguments, out);
  if (command == "vars") return RunVars(arguments, out);
  // Only help is left, given the check of the names above; a new subcommand must be added both
  // there and here.
  return RunHelp(arguments, out);
}

}  // namespace

std::string EngineCliUsage() {
  return std::string(kUsage);
}

int RunEngineCli(const std::vector<std::string>& args, int input, CliOutput& out,
                 std::ostream& err) {
  // Dispatch runs whole inside the body, so that even a missing subcommand is reported and turned
  // into a status by RunCommand.
  return RunCommand(out, err, kUsage, [&] { return Dispatch(args, input, out); });
}

}  // namespace sumlet
