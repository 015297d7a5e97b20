/*
 * Feeds texts to the one-pass and the rewriting compile together and fails where an outcome
 * differs. A fixed table of edge cases runs under every control byte, and two seeded generators,
 * one building nested expressions and one stringing pieces together, add random texts with a
 * random control byte. That byte is put in front of the text, where Compare strips it off and
 * takes the variables' names and values from it. The last two tests use a single parser instead,
 * to check what a comparison can't show: that ordinary lines avoid the fallback, and that zero
 * results carry no minus sign.
 */
#include "engine/tests/compile_differential.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/tests/engine_test_support.h"

namespace sumlet {
namespace {

using testing::CompileDifferential;

// Texts at the edges of the language: signs, zeros, brackets of every kind side by side,
// operators written in two ways, blanks and commas inside words, names inside names.
const char* const kEdges[] = {
    "1+2*3",
    "2**3**2",
    "-2**2",
    "2**-2",
    "2~3",
    "2^3",
    "1|2^3",
    "6&3|8",
    "7%4*2",
    "7%-3",
    "-7%3",
    "7.9%2.5",
    "5%0",
    "7>>1",
    "-5>>1",
    "1<3",
    "1<<62",
    "1<<63",
    "2<<-1",
    "2<<(-1)",
    "10-2+3",
    "10-2-3",
    "2*-3",
    "3--2",
    "(-3)*2",
    "(1+2)(3+4)",
    "[1+2]*{3}",
    "2(3)",
    "(1+2",
    ")1+2(",
    "1)(2",
    "1)*(2",
    "(1),(2)",
    "(1) (2)",
    "1,000+1",
    "1 000",
    ".",
    "3.+.5",
    "1.2.3",
    "",
    "abc",
    "1=1",
    "0.1+0.2",
    "1/0",
    "0/0",
    "10**400",
    "10**400/10**100",
    "a*A",
    "a&m",
    "m%a",
    "j%a",
    "a<<m",
    "0*-1",
    "-0",
    "a*-1",
    "0-a",
    "-a",
    "a",
    "(a)",
    "--a",
    "---a",
    "+3",
    "(+-3)",
    "2*+-3",
    "2*+3",
    "2*/3",
    "2*--3",
    "1+-2*3",
    "1+2+-3",
    "a+-+-b",
    "sqr(16)",
    "sqrt(16)",
    "sqr(-1)",
    "ln(exp(2))",
    "log10(1000)",
    "ln(0)",
    "pi",
    "sin(pi)",
    "SIN(PI/2)",
    "arcsin(1)",
    "arcsin(2)",
    "arctan(1)*4",
    "abs -3",
    "erfc(0)",
    "erf(1)",
    "exp(12000)",
    "exp(-12000)",
    "sin(100000000000000000000)",
    "2pi",
    "pi2",
    "sin3",
    "sin",
    "s in(1)",
    "sin,(1)",
    "log 10(100)",
    "log100",
    "erfcos(0)",
    "arccos(-1)",
    "sinc(1)",
    "1<<<2",
    "1***2",
    "2* *3",
    "1<< <2",
    "(x*x+3*x-2)/(x+7)",
    "(12.5+3)*4-7/2",
    "a-b*-c",
    "a*-b/c",
    "a**-b**c",
    "8/2*4",
    "2*8/4",
    "0*a",
    "a*0-0",
    "(a*c)",
    "(a)(c)",
    "-(a)",
    "@@#(16)",
    "@sin(1)",
    "1e3",
    "0x10",
    "１+2",
    "1\t+2",
    "((((1))))",
    "(((-(-(1)))))",
    "a+c*y-z/m%n<<i>>j&1|2^3",
    "1/(a)",
    "(0/0)*(a)",
    "a/a",
    "1/a",
    "sin(a)**2+cos(a)**2",
    "(a+c)*(y-z)/(1+a*a)-sin(0.5)*cos(a)/(1+tan(0.1))+sqr(144)*(a-3.25)/(2+c)+y*1.5-z*z",
    "99999999999999999999999",
    "0.00000000000000000000000000001",
    "1.",
    "5.",
    ".5",
    // products fused with a sum or a difference
    "a*c+y",
    "y-a*c",
    "-a*c-y",
    "a*-c+y",
    "y--a*c",
    "2*a+1",
    "1-2*a",
    "a*a-1",
    "(a*c+y)/(a-c*y)",
    "0*a-0",
    "a*0+-0",
};

// Control 0x0B, for example, is 11: 11 & 7 picks name row 3 and 11 >> 3 picks value row 1, the
// zeros. Name choices 6 and 7 lie past the six rows and let the parser detect the names from the
// text. Control 0 puts a NUL in front, which survives because the string is built from a count and
// carries its length.
TEST(CompileDifferentialTest, EdgeTextsAgreeUnderEveryNameAndValueSet) {
  CompileDifferential both;
  for (const char* text : kEdges) {
    for (char control = 0; control < 0x20; ++control) {
      EXPECT_EQ(both.Compare(std::string(1, control) + text), "")
          << '"' << text << "\" control " << int(control);
    }
  }
}

// Well-formed expressions with now and then a piece that does not belong.
class ExpressionMaker {
 public:
  // The same seed repeats the same texts only with the same standard library, since the mapping
  // done by uniform_int_distribution is left to the implementation.
  explicit ExpressionMaker(std::uint32_t seed) : random_(seed) {}

  std::string Make() {
    std::string text;
    Expression(text, 0);
    return text;
  }

 private:
  // Both bounds are inclusive, hence n - 1; n must be at least 1.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  void Noise(std::string& text) {
    static const char* const kNoise[] = {" ", ",", "-", "(", ")", "+", "*", "a", "1", "."};
    if (Pick(40) == 0) text += kNoise[Pick(std::size(kNoise))];
  }

  // Joins one to four terms, as Pick(4) adds zero to three. Noise after the operator can change
  // it: "*" followed by a stray "*" reads as a power.
  void Expression(std::string& text, int depth) {
    static const char* const kOperators[] = {"+", "-", "*", "/", "%", "**", "~",  "<<", ">>",
                                             "<", ">", "&", "|", "^", "+-", "*-", "/-", "--"};
    Term(text, depth);
    for (int k = Pick(4); k > 0; --k) {
      text += kOperators[Pick(std::size(kOperators))];
      Noise(text);
      Term(text, depth);
    }
  }

  void Term(std::string& text, int depth) {
    // 4294967296 is 2^32, so a product of two of them is already outside the signed 64-bit range
    // that the integer operators convert to.
    static const char* const kNumbers[] = {"0",    "1", "2",  "3",     "7",   "10",         "0.5",
                                           "1.25", ".", "3.", "1 000", "1,5", "4294967296", "0.1"};
    static const char* const kNames[] = {"a", "c", "y", "z",  "m", "n",
                                         "i", "j", "x", "pi", "A", "PI"};
    static const char* const kFunctions[] = {"sin",    "cos",    "tan",   "ln",  "log10",
                                             "exp",    "sqr",    "abs",   "erf", "erfc",
                                             "arcsin", "arccos", "arctan"};
    static const char* const kBrackets[][2] = {{"(", ")"}, {"[", "]"}, {"{", "}"}};
    if (Pick(6) == 0) text += "-";
    // Ends the recursion: from depth 4 on only numbers and names are drawn. Above that, kinds 3
    // and 4 both give a plain bracket, making it twice as likely as a function call.
    const int kind = depth > 3 ? Pick(2) : Pick(5);
    if (kind == 0) {
      text += kNumbers[Pick(std::size(kNumbers))];
    } else if (kind == 1) {
      text += kNames[Pick(std::size(kNames))];
    } else {
      if (kind == 2) text += kFunctions[Pick(std::size(kFunctions))];
      const auto& bracket = kBrackets[Pick(3)];
      text += bracket[0];
      Expression(text, depth + 1);
      text += bracket[1];
      // A second group with no operator between, as in (1+2)(3+4), which multiplies; it can also
      // follow a function call, as in sin(1)(2).
      if (Pick(8) == 0) {  // side by side
        text += "(";
        Expression(text, depth + 1);
        text += ")";
      }
    }
    Noise(text);
  }

  std::mt19937 random_;
};

TEST(CompileDifferentialTest, GeneratedExpressionsAgree) {
  ExpressionMaker maker(20270102);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> control(0, 0x1f);
  CompileDifferential both;
  constexpr int kTexts = 40000;
  for (int n = 0; n < kTexts; ++n) {
    // The order in which the two operands are evaluated is unspecified; separate generators keep
    // the texts independent of it.
    const std::string text = std::string(1, static_cast<char>(control(random))) + maker.Make();
    const std::string difference = both.Compare(text);
    ASSERT_EQ(difference, "") << '"' << text.substr(1) << "\" control " << int(text[0]);
  }
  // A declined text runs the rewriting compile on both sides and agrees trivially, so at least
  // 4001 of the 40000 must have been compiled in one pass for the comparison to mean something.
  EXPECT_GT(both.CompiledDirectly(), kTexts / 10u);
}

// Texts strung together from the language's pieces and some that are not in it: most are
// malformed, and the rewriting compile's errors must come out of both.
TEST(CompileDifferentialTest, GeneratedTextsAgree) {
  const std::vector<std::string> pieces = {
      "1",   "2",      "0",
      "7",   "1.5",    ".",
      "3.",  "(",      ")",
      "[",   "]",      "{",
      "}",   "+",      "-",
      "*",   "/",      "%",
      "**",  "~",      "<<",
      ">>",  "<",      ">",
      "&",   "|",      "^",
      " ",   ",",      "a",
      "c",   "x",      "A",
      "sin", "cos",    "pi",
      "sqr", "ln",     "log10",
      "exp", "abs",    "erfc",
      "erf", "arctan", "@",
      "#",   "=",      "n",
      "i",   "j",      "y",
      "z",   "m",      "-(",
      ")(",  "0.1",    "12345678901234567890",
  };
  std::mt19937 random(20270102);
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  // At least one piece follows the control byte, so the text proper is never empty.
  std::uniform_int_distribution<int> length(1, 14);
  std::uniform_int_distribution<int> control(0, 0x1f);
  CompileDifferential both;
  constexpr int kTexts = 60000;
  for (int n = 0; n < kTexts; ++n) {
    std::string text(1, static_cast<char>(control(random)));
    for (int k = length(random); k > 0; --k) text += pieces[piece(random)];
    const std::string difference = both.Compare(text);
    ASSERT_EQ(difference, "") << '"' << text.substr(1) << "\" control " << int(text[0]);
  }
  // The floor is far lower here, 600 of 60000, because malformed texts are the rule.
  EXPECT_GT(both.CompiledDirectly(), kTexts / 100u);
}

// The lines people type go through the one-pass compile; a decline would only cost speed,
// so it is checked here.
TEST(CompileDifferentialTest, OrdinaryLinesCompileInOnePass) {
  TMathsParser parser;
  testing::UsePadNames(parser);
  for (const char* line :
       {"1+2", "(12.5+3)*4-7/2", "a*c-y/z", "sin(0.5)*cos(a)", "2**10", "1,000,000*3", "-(a+1)",
        "(1+2)(3+4)", "pi*2", "7%3<<2|1", "abs(-3)+sqr(16)", "[a+c]*{y-z}"}) {
    // CompiledDirectly is read before the next SetExpression, as it tells of the latest compile.
    parser.SetExpression(line);
    EXPECT_TRUE(parser.CompiledDirectly()) << line;
  }
  // A typed function marker is left to the rewriting compile.
  parser.SetExpression("@@#(16)");
  EXPECT_FALSE(parser.CompiledDirectly());
  // The value shows that the fallback left a list that evaluates, not merely that the one-pass
  // compile declined.
  EXPECT_EQ(parser.GetDoubleValue(), 4);
}

// The inserted zeros of the rewriting compile make every zero result +0; the one-pass compile
// has no such operations and must still give +0.
TEST(CompileDifferentialTest, AZeroResultIsPositive) {
  TMathsParser parser;
  testing::UsePadNames(parser);
  // With a at -0.0, even the line "a", which has no operator, would return a negative zero if the
  // value were passed through untouched.
  parser.SetV1(-0.0);
  for (const char* line : {"0*-1", "a", "a*1", "-0", "0/-5", "a*c", "(a)*2", "-(0)"}) {
    parser.SetExpression(line);
    const double value = parser.GetDoubleValue();
    EXPECT_EQ(value, 0) << line;
    // -0.0 == 0 holds, so the comparison above can't tell the zeros apart; only the sign bit does.
    EXPECT_FALSE(std::signbit(value)) << line;
  }
}

}  // namespace
}  // namespace sumlet
