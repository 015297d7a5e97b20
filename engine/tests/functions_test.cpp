/*
 * Tests the parser's functions through evaluated expressions, through the rows of kFunctions and
 * through the help texts built around the same names. The fixture's tests send expressions to
 * FailureOf, which yields a failure with type and message or, when there is none, leaves the
 * result in a double. Two of them walk the table and hold the compile to each row's name and
 * position. The help tests cut the function lines out of the help with FunctionSection and compare
 * them with the rows' texts or with fixed lines.
 */
#include "engine/functions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "base/texts.h"
#include "engine/engine_texts.h"
#include "engine/maths_parser.h"
#include "engine/tests/engine_test_support.h"

namespace sumlet {
namespace {

using testing::FailureOf;
using testing::UsePadNames;

// GoogleTest builds a new fixture for each TEST_F, so no compiled expression or name passes from
// one test to the next.
class FunctionsTest : public ::testing::Test {
 protected:
  FunctionsTest() { UsePadNames(parser_); }
  // A failure is reported but does not end the test. The message is streamed only when the
  // expectation fails, so failure is dereferenced only when it holds something.
  double Eval(const std::string& expression) {
    double value = 0;
    auto failure = FailureOf(parser_, expression, &value);
    EXPECT_FALSE(failure) << expression << ": " << failure->message;
    return value;
  }
  TMathsParser parser_;
};

TEST_F(FunctionsTest, ExactValues) {
  // Here sqr is the square root: sqr(sqr(sqr(256))) goes 16, 4, 2. In abs(2-5)*2 the closing
  // bracket ends the argument, giving 3*2. For 10 to the 20th both sin and cos are expected to be
  // 0, which no true angle gives.
  const std::pair<const char*, double> rows[] = {
      {"sqr(16)", 4},
      {"ln(exp(2))", 2},
      {"log10(1000)", 3},
      {"pi", 3.14159265358979},
      {"cos(0)", 1},
      {"SIN(PI/2)", 1},
      {"arcsin(1)", 1.5707963267948966},
      {"arccos(-1)", 3.141592653589793},
      {"arccos(0)", 1.5707963267948966},
      {"arctan(1)*4", 3.141592653589793},
      {"abs(-3)", 3},
      {"abs(2-5)*2", 6},
      {"exp(-12000)", 0},
      {"sin(100000000000000000000)", 0},
      {"cos(100000000000000000000)", 0},
      {"sin(cos(0))", std::sin(1.0)},
      {"sqr(sqr(sqr(256)))", 2},
      {"-sqr(4)", -2},
      {"2*sqr(4)", 4},
      {"[pi]", 3.14159265358979},
  };
  // EXPECT_EQ on doubles allows no rounding difference, so a row belongs here only if its result
  // is exact to the last bit.
  for (const auto& [expression, expected] : rows)
    EXPECT_EQ(Eval(expression), expected) << expression;
}

TEST_F(FunctionsTest, ApproximateValues) {
  // The sine of the literal 3.14159265358979, not of pi.
  EXPECT_NEAR(Eval("sin(pi)"), 3.23846e-15, 1e-20);
  // The literal pi is about 3.2e-15 short, a quarter of that is 0.8e-15, and the tangent's slope
  // of 2 there makes it about 1.6e-15, well inside the tolerance.
  EXPECT_NEAR(Eval("tan(pi/4)"), 1, 1e-14);
  // Not 1, because the approximation's ten coefficients add up to 0.00000003 at t = 1, and exp of
  // that is 1.00000003. The erf(0) below is 1 minus this value.
  EXPECT_NEAR(Eval("erfc(0)"), 1.00000003, 1e-8);
  EXPECT_NEAR(Eval("erf(0)"), -3.0e-8, 1e-9);
  EXPECT_NEAR(Eval("erf(1)"), 0.8427008, 1e-7);
  EXPECT_EQ(Eval("erf(-1)"), -Eval("erf(1)"));
  // The tolerance is about half a percent of the value; an absolute one such as 1e-9 would accept
  // 0 as well.
  EXPECT_NEAR(Eval("erfc(10)"), 2.09e-45, 0.01e-45);
  EXPECT_NEAR(Eval("exp(1)"), 2.718281828459045, 1e-15);
}

TEST_F(FunctionsTest, DomainFaultsAndMisspellings) {
  const std::string invalid(texts::Toolkit(texts::ToolkitText::kInvalidOp, texts::kJapanese));
  const std::string zero(texts::Toolkit(texts::ToolkitText::kZeroDivide, texts::kJapanese));
  // The expected types separate the causes: ln(0) is a division by zero, ln(-1) an invalid
  // operation. 10**3000 is beyond a double, yet arcsin must refuse it as outside its domain and
  // not as an overflow. A name without brackets is a conversion error, an unknown name a syntax
  // error.
  const struct {
    const char* expression;
    std::type_index type;
  } rows[] = {
      {"sqrt(16)", typeid(ESyntaxError)},   {"sqr(-1)", typeid(EInvalidOp)},
      {"ln(0)", typeid(EZeroDivide)},       {"ln(-1)", typeid(EInvalidOp)},
      {"log10(0)", typeid(EZeroDivide)},    {"arcsin(2)", typeid(EInvalidOp)},
      {"arccos(-1.5)", typeid(EInvalidOp)}, {"arcsin(10**3000)", typeid(EInvalidOp)},
      {"exp(12000)", typeid(EOverflow)},    {"erf(10**400)", typeid(EOverflow)},
      {"abs -3", typeid(EConvertError)},    {"sin", typeid(EConvertError)},
      {"cosh(1)", typeid(ESyntaxError)},
  };
  for (const auto& row : rows) {
    auto failure = FailureOf(parser_, row.expression);
    // Must be an ASSERT, since the next line dereferences failure.
    ASSERT_TRUE(failure) << row.expression;
    EXPECT_EQ(failure->type, row.type) << row.expression << ": " << failure->message;
  }
}

TEST_F(FunctionsTest, ErfcFollowsItsRationalApproximation) {
  // The published formula, evaluated independently in long double.
  auto reference = [](double x) {
    long double z = std::fabs(x);
    // Only t is rounded to double; the rest stays in long double. At x = 0.5 t is 0.8, which has
    // no exact binary form, so the rounding shows in the result.
    long double t = static_cast<double>(1 / (1 + 0.5L * z));
    long double coefficients[] = {-1.26551223L, 1.00002368L, 0.37409196L,  0.09678418L,
                                  -0.18628806L, 0.27886807L, -1.13520398L, 1.48851587L,
                                  -0.82215223L, 0.17087277L};
    // Horner's scheme from the highest coefficient down to the one at index 1; the one at index 0
    // is added separately in the exponent.
    long double p = coefficients[9];
    for (int i = 8; i >= 1; --i) p = coefficients[i] + t * p;
    long double a = t * std::exp(-z * z + coefficients[0] + t * p);
    // The series was computed for the absolute value, so a negative x is mirrored: for -1, a is
    // about 0.1573 and the result about 1.8427.
    return x >= 0 ? a : 2 - a;
  };
  for (double x : {-3.0, -1.0, -0.25, 0.0, 0.5, 1.0, 2.0, 4.5, 10.0}) {
    const double value = parser_.Erfc(x);
    // Relative tolerance, because the values run from nearly 2 down to about 2e-45. The tiny
    // constant keeps it above zero should a value be 0.
    EXPECT_NEAR(value, static_cast<double>(reference(x)), std::fabs(value) * 1e-15 + 1e-300) << x;
    // Within the approximation's stated fractional error of the true function.
    EXPECT_NEAR(value, std::erfc(x), std::erfc(x) * 1.2e-7) << x;
  }
}

// std::toupper is undefined for negative values other than EOF, hence the cast to unsigned char
// first.
std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

TEST_F(FunctionsTest, EveryRowsNameEvaluatesAsItsRow) {
  // The compile must reach each row by its name alone: a shorter name replaced first would
  // break a longer one ("sin" inside "arcsin").
  const std::pair<const char*, long double> arguments[] = {
      {"-2", -2}, {"-0.5", -0.5}, {"0", 0}, {"0.25", 0.25}, {"1", 1}, {"2.5", 2.5}, {"100", 100},
  };
  for (const FunctionRow& row : kFunctions) {
    for (const auto& [text, x] : arguments) {
      unsigned fault = 0;
      const long double y = row.evaluate(x, fault);
      // The row works in long double but the parser returns a double, so a result that turns
      // infinite only in the cast counts as a failure too, as does NaN.
      const bool fails = fault != 0 || !std::isfinite(static_cast<double>(y));
      for (const std::string& name : {std::string(row.name), Upper(row.name)}) {
        const std::string expression = name + "(" + text + ")";
        double value = 0;
        const auto failure = FailureOf(parser_, expression, &value);
        EXPECT_EQ(bool(failure), fails) << expression;
        // When the two sides disagree the line above has already reported it, and there is no pair
        // of values to compare.
        if (!failure && !fails) {
          EXPECT_EQ(value, static_cast<double>(y)) << expression;
        }
      }
    }
  }
}

TEST_F(FunctionsTest, MarkersFollowTheRowsPositions) {
  // A typed marker calls the function of its row, so the rows keep their places.
  const std::pair<const char*, double> pinned[] = {
      {"@@@(1000)", 3},      // log10, the first row
      {"@@#(16)", 4},        // sqr
      {"#@#(-3)", 3},        // abs
      {"##@(10)", 1},        // erf, the last row
      {"@@#(@@#(256))", 4},  // nested
  };
  for (const auto& [expression, expected] : pinned) EXPECT_EQ(Eval(expression), expected);

  std::set<std::string_view> markers;
  for (std::size_t i = 0; i < kFunctionCount; ++i) {
    // The set keeps views, so the text behind each marker has to outlive the loop.
    const std::string_view marker = FunctionMarker(i);
    EXPECT_TRUE(markers.insert(marker).second) << marker;
    // 0.5 is an argument that the logarithms, the root and the inverse functions all accept, so no
    // row fails here for its domain.
    const std::string byName = std::string(kFunctions[i].name) + "(0.5)";
    EXPECT_EQ(Eval(std::string(marker) + "(0.5)"), Eval(byName)) << byName;
  }
  // The marker after the last row's is no function.
  const std::size_t end = kFunctionCount;
  // Writes the row count as three base-three digits, highest first. For 13 rows that is 13/9 = 1,
  // 13/3%3 = 1 and 13%3 = 1. It holds for counts below 27, where the first digit is still under 3.
  const std::string past = {kMarkerDigits[end / 9], kMarkerDigits[end / 3 % 3],
                            kMarkerDigits[end % 3]};
  auto failure = FailureOf(parser_, past + "(1)");
  ASSERT_TRUE(failure) << past;
  EXPECT_EQ(failure->type, typeid(ESyntaxError)) << past;
}

// The help's lines between the functions' heading and the next line that names none.
std::vector<std::string> FunctionSection(int language, std::string_view heading) {
  const std::string help = texts::HelpText(language);
  std::vector<std::string> lines;
  std::size_t at = help.find(std::string(heading) + "\r\n");
  EXPECT_NE(at, std::string::npos) << heading;
  // The expectation above does not leave the function, and adding to npos would wrap round to a
  // small offset.
  if (at == std::string::npos) return lines;
  at += heading.size() + 2;
  for (std::size_t end; (end = help.find("\r\n", at)) != std::string::npos; at = end + 2) {
    const std::string line = help.substr(at, end - at);
    // Both spellings occur: some Japanese lines close a column with "arcsin()" while the other
    // calls have a blank between the brackets.
    if (line.find("( )") == std::string::npos && line.find("()") == std::string::npos) break;
    lines.push_back(line);
  }
  return lines;
}

TEST(FunctionHelpTest, EveryRowHasItsPlaceInTheHelpOfEachLanguage) {
  const std::pair<int, std::string_view> languages[] = {
      {texts::kEnglish, "==== Supported Functions ====="},
      {texts::kJapanese, "==== 使用可能な関数 ===="},
  };
  for (const auto& [language, heading] : languages) {
    const std::vector<std::string> lines = FunctionSection(language, heading);
    // Pairs the place that a row claims with the line and byte offset where its text was really
    // found.
    struct Found {
      Place place;
      std::size_t line;
      std::size_t at;
    };
    std::vector<Found> found;
    std::vector<std::size_t> filled(lines.size());
    for (const FunctionRow& row : kFunctions) {
      const HelpCell& cell = row.help[texts::Column(language)];
      // Passes for the root as well, since "sqr" is contained in the "sqrt( )" that the help
      // prints.
      EXPECT_NE(cell.text.find(row.name), std::string_view::npos) << cell.text;
      std::vector<Found> places;
      for (std::size_t line = 0; line < lines.size(); ++line) {
        // Resumes one byte further on, so that overlapping repeats are counted too.
        for (std::size_t at = lines[line].find(cell.text); at != std::string::npos;
             at = lines[line].find(cell.text, at + 1)) {
          places.push_back({cell.place, line, at});
        }
      }
      // One match exactly: none means the help lost the row, two that its text is ambiguous. The
      // ASSERT also guards places[0] below.
      ASSERT_EQ(places.size(), 1u) << language << ": " << cell.text;
      found.push_back(places[0]);
      filled[places[0].line] += cell.text.size();
      // The gap between two texts on a line belongs to the second.
      EXPECT_EQ(cell.text.front() == ' ', places[0].at > 0) << cell.text;
    }
    // Nothing but the rows' texts, in the order of their places.
    for (std::size_t line = 0; line < lines.size(); ++line)
      EXPECT_EQ(filled[line], lines[line].size()) << lines[line];
    for (const Found& a : found) {
      for (const Found& b : found) {
        // Pairs compare by line first, then by column. Going through all ordered pairs meets each
        // two different places once in this order, and a row never passes against itself.
        if (std::pair(a.place.line, a.place.column) < std::pair(b.place.line, b.place.column)) {
          EXPECT_LT(std::pair(a.line, a.at), std::pair(b.line, b.at)) << lines[a.line];
          // Only the grouping into lines is compared, not the line numbers, so places need not
          // count from the first line of the section.
          EXPECT_EQ(a.place.line == b.place.line, a.line == b.line) << lines[a.line];
        }
      }
    }
  }
}

TEST(FunctionHelpTest, TheFunctionLinesKeepTheirWordsAndSpacing) {
  // The Japanese lines pair two functions, spaced by hand; the English ones list one each.
  const struct {
    int language;
    std::string_view heading;
    std::vector<std::string> lines;
  } languages[] = {
      {texts::kJapanese,
       "==== 使用可能な関数 ====",
       {
           "絶対値       abs( )",
           "平方根       sqrt( )         指数             exp( )",
           "自然対数    ln( )            常用対数       log10( )",
           "誤差関数    erf( )           余誤差関数    erfc( )",
           "正弦          sin( )          逆正弦          arcsin()",
           "余弦          cos( )          逆余弦          arccos()",
           "正接          tan( )          逆正接          arctan()",
       }},
      {texts::kEnglish,
       "==== Supported Functions =====",
       {
           "abs( )      the absolute value of a number",
           "arccos( )  the arccosine of a number",
           "arcsin( )   the arcsine of a number",
           "arctan( )   the arctangent of a number",
           "cos( )      the cosine of a number",
           "erf( )       error function",
           "erfc( )     complementary error function",
           "exp( )      the exponential of a number",
           "ln( )        the natural logarithm of a number",
           "log10( )    the base-10 logarithm of a number",
           "sqrt( )      a positive square root of a number",
           "sin( )       the sine of a number",
           "tan( )       the tangent of a number",
       }},
  };
  // Whole vectors are compared, so an added, missing or moved line fails just as a changed blank
  // does.
  for (const auto& [language, heading, lines] : languages)
    EXPECT_EQ(FunctionSection(language, heading), lines);
}

TEST(FunctionHelpTest, QuickHelpListsTheNamesTheCompileReads) {
  const std::vector<std::string> lines = {
      " sin(),cos(),tan()",
      " arcsin(),arccos(),arctan()",
      " sqr(),log10(),ln(),exp(),abs()",
  };
  EXPECT_EQ(QuickHelpFunctionLines(), lines);
  // Unlike the help's sqrt( ), every name there compiles.
  TMathsParser parser;
  for (const std::string& line : QuickHelpFunctionLines()) {
    // Starts at 1 to pass the leading blank. The last name has no comma after it, so npos is cut
    // down to the line's length.
    for (std::size_t at = 1, end; at < line.size(); at = end + 1) {
      end = std::min(line.find(',', at), line.size());
      // Drops the closing bracket and puts an argument in: in " sin(),cos(),tan()" at is 1 and end
      // is 6, so four characters "sin(" become "sin(1)". All the listed functions accept 1.
      const std::string call = line.substr(at, end - at - 1) + "1)";
      EXPECT_FALSE(FailureOf(parser, call)) << call;
    }
  }
}

}  // namespace
}  // namespace sumlet
