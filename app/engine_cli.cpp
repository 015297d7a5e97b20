#include "app/engine_cli.h"

#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <istream>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/engine_errors.h"
#include "engine/engine_texts.h"
#include "engine/maths_parser.h"

namespace sumlet {
namespace {

constexpr std::string_view kUsage =
    "Usage:\n"
    "  sumlet eval [--lang ja|en] [--names N1,...,N8] [--set NAME=VALUE]... [--] [EXPR...]\n"
    "      Evaluate each EXPR, or each line of standard input when no EXPR is given.\n"
    "      The variables are a,c,y,z,m,n,i,j (or --names), all 0 unless --set gives a value.\n"
    "      Messages are Japanese unless --lang en.\n"
    "  sumlet root [--lang ja|en] [--] EXPR X1 X2 TOL\n"
    "      Root of EXPR in x between X1 and X2 by bisection, then iterations=N.\n"
    "  sumlet integrate [--lang ja|en] [--] EXPR A B N\n"
    "      Integral of EXPR in x from A to B with N intervals (adaptive Simpson's rule).\n"
    "  sumlet optimum [--lang ja|en] [--] EXPR A B TOL max|min\n"
    "      Where EXPR in x has its maximum or minimum in [A, B], then iterations=N.\n"
    "  sumlet vars [--] EXPR [EXCLUDED]\n"
    "      The eight variable names found in EXPR, joined by \",\", leaving out the\n"
    "      comma-separated names in EXCLUDED.\n"
    "  sumlet help [--lang ja|en]\n"
    "      The engine's help text.\n"
    "  sumlet --help | -h\n"
    "      This text.\n"
    "\n"
    "\"--\" ends the options, so that an expression may begin with a minus:\n"
    "  sumlet eval -- -2**2\n"
    "A word such as -1 or -.5 (a minus before a digit or a point) is never an option.\n"
    "Exit status: 0 success, 1 some item failed (printed as \"error: MESSAGE\"),\n"
    "2 bad usage.\n";

constexpr std::array<const char*, TMathsParser::kVariables> kPadNames = {"a", "c", "y", "z",
                                                                         "m", "n", "i", "j"};

enum OptionFlags : unsigned {
  kLangOption = 1u << 0,
  kNamesOption = 1u << 1,
  kSetOption = 1u << 2,
};

struct Arguments {
  std::vector<std::string> positional;
  std::optional<int> language;
  std::optional<std::string> names;
  std::vector<std::string> sets;
  bool help = false;
};

int parseLanguage(const std::string& value) {
  if (value == "ja") return 1;
  if (value == "en") return 0;
  throw UsageError{"--lang takes ja or en, not '" + value + "'"};
}

Arguments parseArguments(std::span<const std::string> words, const std::string& command,
                         unsigned allowed) {
  std::vector<std::string_view> valued;
  if (allowed & kLangOption) valued.push_back("--lang");
  if (allowed & kNamesOption) valued.push_back("--names");
  if (allowed & kSetOption) valued.push_back("--set");
  ScannedWords scanned = scanWords(words, command, {}, valued);
  Arguments result;
  result.positional = std::move(scanned.positional);
  result.help = scanned.help;
  for (ScannedWords::Option& option : scanned.options) {
    if (option.name == "--lang") {
      result.language = parseLanguage(option.value);
    } else if (option.name == "--names") {
      result.names = std::move(option.value);
    } else {
      result.sets.push_back(std::move(option.value));
    }
  }
  return result;
}

// Locale-independent; the whole text must be a finite number.
double parseNumber(const std::string& text, std::string_view what) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) {
    throw UsageError{std::string(what) + " is not a number: '" + text + "'"};
  }
  return value;
}

int parseInteger(const std::string& text, std::string_view what) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) {
    throw UsageError{std::string(what) + " is not an integer: '" + text + "'"};
  }
  return value;
}

void requireCount(const Arguments& arguments, const std::string& command, std::size_t least,
                  std::size_t most, std::string_view operands) {
  const std::size_t n = arguments.positional.size();
  if (n < least) throw UsageError{command + " needs " + std::string(operands)};
  if (n > most) throw UsageError{"too many arguments for " + command};
}

// Runs one item; an engine error becomes its "error: " line.
template <class Body>
int reported(std::ostream& out, Body&& body) {
  try {
    body();
    return kCliOk;
  } catch (const Exception& error) {
    out << "error: " << error.Message() << '\n';
    return kCliItemFailed;
  }
}

// The numerical methods work on the single variable "x".
void useVariableX(TMathsParser& parser, const Arguments& arguments) {
  parser.SetVariableName(1, "x");
  for (int i = 2; i <= TMathsParser::kVariables; ++i) parser.SetVariableName(i, "");
  if (arguments.language) parser.SetLanguage(*arguments.language);
}

std::vector<std::string> splitNames(const std::string& text) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    names.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (names.size() > static_cast<std::size_t>(TMathsParser::kVariables)) {
    throw UsageError{"--names takes 1 to 8 names, not " + std::to_string(names.size())};
  }
  return names;
}

bool evaluateOne(TMathsParser& parser, const std::string& expression, std::ostream& out) {
  return reported(out, [&] {
           parser.SetExpression(expression);
           out << formatNumber(parser.GetDoubleValue()) << '\n';
         }) == kCliOk;
}

int runEval(const Arguments& arguments, std::istream& in, std::ostream& out) {
  TMathsParser parser;
  parser.SetLanguage(arguments.language.value_or(1));
  std::vector<std::string> names(kPadNames.begin(), kPadNames.end());
  if (arguments.names) {
    names = splitNames(*arguments.names);
    names.resize(TMathsParser::kVariables);
  }
  for (int i = 1; i <= TMathsParser::kVariables; ++i) {
    parser.SetVariableName(i, names[i - 1]);
    parser.SetVariable(i, 0);
  }
  for (const std::string& assignment : arguments.sets) {
    const std::size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0) {
      throw UsageError{"--set takes NAME=VALUE, not '" + assignment + "'"};
    }
    const std::string name = assignment.substr(0, equals);
    const double value = parseNumber(assignment.substr(equals + 1), "the value of " + name);
    int index = 0;
    for (int i = 1; i <= TMathsParser::kVariables && index == 0; ++i) {
      if (names[i - 1] == name) index = i;
    }
    if (index == 0) throw UsageError{"--set names no variable: '" + name + "'"};
    parser.SetVariable(index, value);
  }

  bool allGood = true;
  if (!arguments.positional.empty()) {
    for (const std::string& expression : arguments.positional) {
      allGood = evaluateOne(parser, expression, out) && allGood;
    }
    out.flush();
  } else {
    // Streamed: each result is out before the next line is read.
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      allGood = evaluateOne(parser, line, out) && allGood;
      out.flush();
    }
  }
  return allGood ? kCliOk : kCliItemFailed;
}

int runRoot(const Arguments& arguments, std::ostream& out) {
  requireCount(arguments, "root", 4, 4, "EXPR X1 X2 TOL");
  const auto& p = arguments.positional;
  const double x1 = parseNumber(p[1], "X1");
  const double x2 = parseNumber(p[2], "X2");
  const double tolerance = parseNumber(p[3], "TOL");
  TMathsParser parser;
  useVariableX(parser, arguments);
  return reported(out, [&] {
    const double root = parser.FindRoot(p[0], x1, x2, tolerance);
    out << formatNumber(root) << "\niterations=" << parser.IterationCount() << '\n';
  });
}

int runIntegrate(const Arguments& arguments, std::ostream& out) {
  requireCount(arguments, "integrate", 4, 4, "EXPR A B N");
  const auto& p = arguments.positional;
  const double a = parseNumber(p[1], "A");
  const double b = parseNumber(p[2], "B");
  const int n = parseInteger(p[3], "N");
  TMathsParser parser;
  useVariableX(parser, arguments);
  return reported(out, [&] { out << formatNumber(parser.Integrate(p[0], a, b, n)) << '\n'; });
}

int runOptimum(const Arguments& arguments, std::ostream& out) {
  requireCount(arguments, "optimum", 5, 5, "EXPR A B TOL max|min");
  const auto& p = arguments.positional;
  const double a = parseNumber(p[1], "A");
  const double b = parseNumber(p[2], "B");
  const double tolerance = parseNumber(p[3], "TOL");
  int direction = 0;
  if (p[4] == "max") {
    direction = 1;
  } else if (p[4] == "min") {
    direction = -1;
  } else {
    throw UsageError{"optimum takes max or min, not '" + p[4] + "'"};
  }
  TMathsParser parser;
  useVariableX(parser, arguments);
  return reported(out, [&] {
    const double x = parser.FindOptimumValue(p[0], a, b, tolerance, direction);
    out << formatNumber(x) << "\niterations=" << parser.IterationCount() << '\n';
  });
}

int runVars(const Arguments& arguments, std::ostream& out) {
  requireCount(arguments, "vars", 1, 2, "EXPR");
  TMathsParser parser;
  for (int i = 1; i <= TMathsParser::kVariables; ++i) parser.SetVariableName(i, "");
  const auto& p = arguments.positional;
  parser.DetectVariables(p[0], p.size() > 1 ? p[1] : std::string());
  for (int i = 1; i <= TMathsParser::kVariables; ++i) {
    if (i > 1) out << ',';
    out << parser.VariableName(i);
  }
  out << '\n';
  return kCliOk;
}

int runHelp(const Arguments& arguments, std::ostream& out) {
  requireCount(arguments, "help", 0, 0, "");
  TMathsParser parser;
  if (arguments.language) parser.SetLanguage(*arguments.language);
  out << texts::ToLineFeeds(parser.HelpText()) << '\n';
  return kCliOk;
}

int dispatch(const std::vector<std::string>& args, std::istream& in, std::ostream& out) {
  if (args.empty()) throw UsageError{"missing subcommand"};
  const std::string& command = args[0];
  if (command == "-h" || command == "--help") {
    if (args.size() > 1) throw UsageError{"too many arguments for " + command};
    out << kUsage;
    return kCliOk;
  }
  const std::span<const std::string> rest(args.begin() + 1, args.end());
  unsigned allowed = 0;
  if (command == "eval") {
    allowed = kLangOption | kNamesOption | kSetOption;
  } else if (command == "root" || command == "integrate" || command == "optimum" ||
             command == "help") {
    allowed = kLangOption;
  } else if (command != "vars") {
    throw UsageError{"unknown subcommand '" + command + "'"};
  }
  const Arguments arguments = parseArguments(rest, command, allowed);
  if (arguments.help) {
    out << kUsage;
    return kCliOk;
  }
  if (command == "eval") return runEval(arguments, in, out);
  if (command == "root") return runRoot(arguments, out);
  if (command == "integrate") return runIntegrate(arguments, out);
  if (command == "optimum") return runOptimum(arguments, out);
  if (command == "vars") return runVars(arguments, out);
  return runHelp(arguments, out);
}

}  // namespace

std::string engineCliUsage() {
  return std::string(kUsage);
}

int runEngineCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                 std::ostream& err) {
  try {
    const int status = dispatch(args, in, out);
    out.flush();
    return status;
  } catch (const UsageError& error) {
    err << "sumlet: " << error.reason << '\n' << kUsage;
    return kCliUsageError;
  } catch (const std::exception& error) {
    // Not an engine error: a fault of ours or the system (such as memory); never a success.
    out.flush();
    err << "sumlet: internal error: " << error.what() << '\n';
    return kCliItemFailed;
  }
}

}  // namespace sumlet
