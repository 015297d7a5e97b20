/*
 * Feeds mostly faulty expressions to the parser and checks which exception type and message come
 * back, and which fault is reported when a line holds several. The fixture's parser knows eight
 * one-letter names and answers in Japanese; FailureOf sets and evaluates an expression and turns a
 * raised Exception into data that the tests compare. The slot limit is tested by counting literals
 * and operations, and by running long lines through a second parser that has to fail in the same
 * way. The rest covers the state after a failed compile and how names are matched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

#include "engine/engine_texts.h"
#include "engine/maths_parser.h"
#include "engine/tests/engine_test_support.h"

namespace sumlet {
namespace {

using testing::FailureOf;
using testing::UsePadNames;

// The argument is the text the integer conversion is given, which need not be what the user typed:
// for "2(3)" it is a row of slot tokens.
std::string NotInteger(const std::string& text) {
  return texts::NotAnInteger(text, texts::kJapanese);
}
std::string NotFloat(const std::string& text) {
  return texts::NotAFloat(text, texts::kJapanese);
}

// The expression is a borrowed pointer. One row points into a temporary string, which lives until
// the ExpectErrors call ends, so rows must not be kept longer. The type is compared exactly; a
// class derived from it does not match.
struct ErrorRow {
  const char* expression;
  std::type_index type;
  std::string message;  // empty: only the type is checked
};

class CompileTest : public ::testing::Test {
 protected:
  CompileTest() { UsePadNames(parser_); }

  // The ASSERT leaves this function at the first expression that is accepted, so later rows of the
  // same call go unchecked. It also guards the reads of the optional below.
  void ExpectErrors(std::initializer_list<ErrorRow> rows) {
    for (const ErrorRow& row : rows) {
      auto failure = FailureOf(parser_, row.expression);
      ASSERT_TRUE(failure) << '"' << row.expression << '"';
      EXPECT_EQ(failure->type, row.type) << '"' << row.expression << "\": " << failure->message;
      if (!row.message.empty()) {
        EXPECT_EQ(failure->message, row.message) << row.expression;
      }
    }
  }

  TMathsParser parser_;
};

TEST_F(CompileTest, MalformedTextsFailWithTheirMessages) {
  const std::string bracketJa = "括弧の数が一致していません。式を再点検してください。";
  const std::string syntaxJa = "誤った表記が見られます。修正して下さい。";
  // Brackets are first compared by number: ")1+2(" passes that check and fails later, on an empty
  // operand. In "2(3)" the literals 0, 2, 0 and 3 take slots 10 to 13; the inner sum becomes 0015,
  // the outer one 0016, and no operator joins the two tokens. A tab is a foreign character, though
  // a blank is not, and 5000 nines exceed the long double range.
  ExpectErrors({
      {"(1+2", typeid(EMissMatchingBracket), bracketJa},
      {"[1+2)]", typeid(EMissMatchingBracket), bracketJa},
      {"abc", typeid(ESyntaxError), syntaxJa},
      {"1=1", typeid(ESyntaxError), syntaxJa},
      {"1\t+2", typeid(ESyntaxError), syntaxJa},
      {"１+2", typeid(ESyntaxError), syntaxJa},
      {"@", typeid(ESyntaxError), syntaxJa},
      {"1.2.3", typeid(EConvertError), NotFloat("1.2.3")},
      {"..", typeid(EConvertError), NotFloat("..")},
      {std::string(5000, '9').c_str(), typeid(EConvertError), NotFloat(std::string(5000, '9'))},
      {"", typeid(EConvertError), NotInteger("")},
      {"()", typeid(EConvertError), NotInteger("")},
      {")1+2(", typeid(EConvertError), NotInteger("")},
      {"2<<-1", typeid(EConvertError), NotInteger("011<")},
      {"2(3)", typeid(EConvertError), NotInteger("00160015")},
  });
}

TEST_F(CompileTest, OperandFaults) {
  // These mark the edge of what is accepted: "2*-3" has a value but "2*--3" has none, "5^(-1)"
  // works but "5^-1" does not, and two adjacent brackets multiply but "(1)2" does not.
  for (const char* expression : {"(*3)", "3+",   "2*/3",  "2*+3", "2*--3",  "+3",      "5^-1",
                                 "1&-1", "1|-1", "4>>-1", "sin3", "abs -3", "2sin(1)", "(1)2",
                                 "2a",   "a m",  "2pi",   "pi2",  "pipi",   "1)+(2",   "1))+((2"}) {
    auto failure = FailureOf(parser_, expression);
    ASSERT_TRUE(failure) << expression;
    EXPECT_EQ(failure->type, typeid(EConvertError)) << expression << ": " << failure->message;
  }
}

TEST_F(CompileTest, TheFirstFaultInCompileOrderWins) {
  // Each row holds two faults, which fixes the order of the checks: bracket counts, then
  // unreadable literals, then foreign letters, then missing operands.
  ExpectErrors({
      {"(1.2.3+abc", typeid(EMissMatchingBracket), ""},
      {"1.2.3+abc", typeid(EConvertError), NotFloat("1.2.3")},
      {"abc+2*/3", typeid(ESyntaxError), ""},
  });
}

TEST_F(CompileTest, EnglishTextsAndTheLastMessage) {
  parser_.SetLanguage(0);
  ExpectErrors({
      {"(1", typeid(EMissMatchingBracket),
       "Number of bracket is miss-matching. Review your expression."},
      {"q", typeid(ESyntaxError), "The expression is improper. Please check it."},
  });
  EXPECT_EQ(parser_.LastMessage(), "The expression is improper. Please check it.");
  parser_.SetLanguage(2);
  // Run for its effect on LastMessage, which would otherwise still hold the text about "q".
  // Language 2 gives the same English text as 0.
  EXPECT_TRUE(FailureOf(parser_, "(1"));
  EXPECT_EQ(parser_.LastMessage(), "Number of bracket is miss-matching. Review your expression.");
}

// n ones added up: one literal per one plus the bracket's 0, one operation per plus sign.
std::string Ones(int n) {
  // Ones(3) is "1+1+1": with the bracket's 0 and its plus, four literals and three operations. Any
  // n below 2 gives "1".
  std::string text = "1";
  for (int i = 1; i < n; ++i) text += "+1";
  return text;
}

std::string Repeat(const std::string& piece, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += piece;
  return text;
}

TEST_F(CompileTest, ExpressionsBeyondTheLastSlotTokenAreRefused) {
  double value = 0;
  // 4990 ones: 4991 literals (slots 10 ... 5000) and 4990 results (5002 ... 9991).
  ASSERT_FALSE(FailureOf(parser_, Ones(4990), &value));
  EXPECT_EQ(value, 4990);
  // 4995 ones put their literals in slots 10 to 5005 and would need 5007 to 10001 for the results,
  // past the last slot, 9999. 9991 ones already run out of slots for the literals, and the nested
  // brackets do so through the zero each one adds.
  for (const std::string& expression :
       {Ones(4995), Ones(9991), std::string(20000, '(') + "1" + std::string(20000, ')')}) {
    auto failure = FailureOf(parser_, expression);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->type, typeid(ETooLongExpression));
    EXPECT_EQ(failure->message, texts::TooLongExpression(1));
  }
  EXPECT_EQ(parser_.LastMessage(), texts::TooLongExpression(1));
}

TEST_F(CompileTest, AFailedCompileLeavesNothingToEvaluate) {
  parser_.SetExpression("6*7");
  EXPECT_EQ(parser_.Expression(), "6*7");
  EXPECT_THROW(parser_.SetExpression("2+"), EConvertError);
  // The former "6*7" must not survive the failure: the text is empty and the value is 0, not 42.
  EXPECT_EQ(parser_.Expression(), "");
  EXPECT_EQ(parser_.GetDoubleValue(), 0);
  // A failure late in the compile, after literals and operations were overwritten.
  parser_.SetExpression("(1+2)*(3+4)*(5+6)");
  // The 6001 literals still fit, in slots 10 to 6010. Only the results, from 6012 on, run past
  // 9999, so the compile is well under way when it fails.
  EXPECT_THROW(parser_.SetExpression(Ones(6000)), ETooLongExpression);
  EXPECT_EQ(parser_.GetDoubleValue(), 0);
  parser_.SetExpression("(1+2)*(3+4)");
  EXPECT_EQ(parser_.GetDoubleValue(), 21);
}

// A line whose literals outnumber the slots is refused before the text passes when its source
// shows it; every such line must fail exactly as the whole compile fails it. The reference has
// one name more ("~.", in no line here), which keeps the compile from counting the literals
// early, so that it always runs every step.
TEST_F(CompileTest, LinesWithMoreLiteralsThanSlotsFailAsTheWholeCompileFailsThem) {
  TMathsParser reference;
  UsePadNames(reference);
  // This replaces "j", which the lines below do not use, so the parsers still agree on each name
  // that matters.
  reference.SetVariableName(8, "~.");
  // A line that either parser accepts fails the test too, so only lines that must be refused
  // belong here.
  auto expectSame = [&](const std::string& line, const char* what) {
    const auto expected = FailureOf(reference, line);
    const auto failure = FailureOf(parser_, line);
    ASSERT_TRUE(expected) << what;
    ASSERT_TRUE(failure) << what;
    // The message can quote thousands of digits, so only its start is printed.
    EXPECT_EQ(failure->type, expected->type) << what << ": " << failure->message.substr(0, 80);
    EXPECT_EQ(failure->message, expected->message) << what;
    EXPECT_EQ(parser_.LastMessage(), reference.LastMessage()) << what;
  };
  // 9990 slots take the outer bracket's zero and 9989 more literals.
  const std::string nines(5000, '9');
  // The counts sit at the edge: Ones(9989) makes 9990 literals with the zero and fills the slots,
  // Ones(9990) makes one too many. What precedes or follows moves the literal without a slot, or
  // adds a fault that may have to be reported instead.
  const struct {
    std::string line;
    const char* what;
  } rows[] = {
      {Ones(9990), "the last one has no slot"},
      {Ones(9989), "every literal has a slot; the operations have not"},
      {Ones(20000), "far too many"},
      {Ones(9990) + "+(", "brackets that do not match anywhere in the line"},
      {"]" + Ones(9990) + "[", "brackets that match in number only"},
      {"1.2.3+" + Ones(9990), "a literal that cannot be read comes first"},
      {Ones(9989) + "+1.2.3", "the literal without a slot cannot be read"},
      {Ones(9990) + "+1.2.3", "a literal after the one without a slot cannot be read"},
      {Ones(9989) + "+" + nines, "the literal without a slot is too large"},
      {Ones(9989) + "+" + nines.substr(0, 19) + " , " + nines, "and is split by blanks and commas"},
      {"1 2,3 .4 .5+" + Ones(9990), "a split literal cannot be read"},
      {"q+" + Ones(9990), "a foreign letter is found later"},
      {Ones(9990) + "=", "a foreign byte after the one without a slot"},
      {"a*c+sin(1)+" + Ones(9990), "names and functions"},
      {"2(3)" + Ones(9990), "adjacent brackets"},
      {std::string(9990, '(') + "1" + std::string(9990, ')'), "brackets add a zero each"},
      {"[{(" + Ones(9989) + ")}]", "every kind of bracket"},
      {"pi+" + Ones(9989), "pi adds a literal"},
      {"PI+" + Ones(9989), "and is read in capitals"},
      {"log10(1000)+" + Ones(9988), "the digits of log10 are no literal"},
      {"LOG10(1000)+" + Ones(9988), "nor in capitals"},
      {"exp(1)+" + Ones(9989), "a function with a p"},
      {Ones(9989) + "+1pi", "pi beside the literal without a slot"},
      {"pi+" + Ones(9989) + "+1.2.3", "pi moves the literal without a slot"},
      {"(" + Ones(9989) + ")+1.2.3", "and so does a bracket"},
      {Repeat("11+", 5000) + "q", "runs of digits that fit their slots"},
      {Ones(9990) + "**2>>1<<1+-1", "operators the compile shortens"},
  };
  for (const auto& row : rows) expectSame(row.line, row.what);

  // Names that hold digits or points take them out of runs.
  for (TMathsParser* parser : {&parser_, &reference}) parser->SetVariableName(7, "k1.2.3");
  expectSame("k1.2.3+" + Ones(9990), "a name with digits");
  expectSame("k1.2" + Ones(9990), "a name that does not match");
  expectSame(Ones(9989) + "+k1.2.3", "a name after the last slot");
  for (TMathsParser* parser : {&parser_, &reference}) parser->SetVariableName(7, ".k");
  expectSame(".k+" + Ones(9990), "a name that starts with a point");
  expectSame("1.k+" + Ones(9990), "and follows a digit");
  for (TMathsParser* parser : {&parser_, &reference}) parser->SetVariableName(7, "+1.2.3");
  // With its zero the bracket reads "(0+1.2.3)", so the name matches a text that the line itself
  // does not contain.
  expectSame("(1.2.3)" + Repeat("*1", 9990), "a name that starts with the zero's plus");

  // Lines of random pieces about the slots' limit.
  const std::string pieces[] = {"1+", "1+", "1+",    "22*", "(", ")",  " ", ",", "+.5-",
                                "a/", "q",  "1.2.3", "pi",  "P", "ln", "l", "~", nines};
  // The fixed seed gives the same lines in each run.
  std::mt19937 random(7);
  for (int i = 0; i < 200; ++i) {
    std::string line;
    // 9800 to 10599 pieces, mostly one literal each, fall on both sides of the 9990 slots. Even
    // the shortest line has too many operations for its results, so it is refused either way.
    const int count = 9800 + static_cast<int>(random() % 800);
    for (int n = 0; n < count; ++n) {
      // With 18 entries out of 4000 values, a line gets about 46 picks from the table; the rest is
      // "1+".
      const std::size_t at = random() % 4000;
      line += at < std::size(pieces) ? pieces[at] : "1+";
    }
    line += "1";
    if (random() % 2 == 0) {
      // Adds the closing brackets that are missing: 5 open and 3 closed give 2. The min keeps the
      // count at 0 when more are closed than open; a negative one would turn into a huge length.
      line += std::string(std::count(line.begin(), line.end(), '(') -
                              std::min(std::count(line.begin(), line.end(), '('),
                                       std::count(line.begin(), line.end(), ')')),
                          ')');
    }
    expectSame(line, "random pieces");
  }
}

// Such a line is refused without a copy of itself: a line the memory holds only once is
// refused with the same message as a short one.
TEST_F(CompileTest, ALineWithMoreLiteralsThanSlotsIsRefusedWithinTheMemoryOfOneLine) {
  if (testing::kSanitized) GTEST_SKIP() << "the address space cannot be limited";
  // 64 MiB and one byte, built before the limit is set. The child may then map only a quarter of
  // that more, too little for a copy.
  const std::string line = Repeat("1+", 32 << 20) + "1";
  // The limit cannot be lifted again, so it is set in a child process. Exit code 0 means the right
  // error and text, 1 another text, and 2 no error or a different one, such as std::bad_alloc.
  EXPECT_EXIT(
      {
        testing::LimitAddressSpaceGrowth(line.size() / 4);
        try {
          parser_.SetExpression(line);
        } catch (const ETooLongExpression& error) {
          std::_Exit(error.Message() == texts::TooLongExpression(1) ? 0 : 1);
        } catch (...) {
        }
        std::_Exit(2);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(CompileTest, VariableNames) {
  // A later duplicate of a name is emptied for good; case matters there.
  parser_.SetV1Name("x");
  parser_.SetV2Name("x");
  parser_.SetV3Name("X");
  parser_.SetV1(1);
  parser_.SetV3(3);
  parser_.SetExpression("x");
  EXPECT_EQ(parser_.V2Name(), "");
  EXPECT_EQ(parser_.V3Name(), "X");
  // Equal lengths: the higher-numbered variable is substituted first and takes "x".
  EXPECT_EQ(parser_.GetDoubleValue(), 3);

  // Longer names before the shorter ones they contain.
  TMathsParser parser;
  parser.SetV1Name("a");
  parser.SetV2Name("ab");
  parser.SetV3Name("");
  parser.SetV4Name("bab");
  parser.SetV1(2);
  parser.SetV2(10);
  parser.SetV4(100);
  // "bab" has to go first, then "ab", then "a": taking "ab" out of "BAB" early would leave a lone
  // B, which names nothing here. The sum is 10+2+100.
  parser.SetExpression("ab+a+BAB");
  EXPECT_EQ(parser.GetDoubleValue(), 112);
  // An emptied name takes no part: "c" is no variable any more.
  EXPECT_THROW(parser.SetExpression("c"), ESyntaxError);
}

}  // namespace
}  // namespace sumlet
