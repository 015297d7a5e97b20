#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/texts.h"
#include "engine/maths_parser.h"
#include "engine/tests/engine_test_support.h"

namespace sumlet {
namespace {

using testing::FailureOf;
using testing::UsePadNames;

class EvaluateTest : public ::testing::Test {
 protected:
  EvaluateTest() {
    UsePadNames(parser_);
    parser_.SetV1(6);
    parser_.SetV5(3);
  }
  TMathsParser parser_;
};

struct ValueRow {
  const char* expression;
  double expected;
};

TEST_F(EvaluateTest, OperatorsPrecedenceAndSigns) {
  const ValueRow rows[] = {
      // One level per operator, all left-associative.
      {"1+2*3", 7},
      {"2**3**2", 64},
      {"-2**2", -4},
      {"2**-2", 0.25},
      {"2~3", 8},
      {"2^3", 1},
      {"1|2^3", 0},
      {"6&3|8", 10},
      {"7%4*2", 7},
      {"7%-3", -1},
      {"-7%3", -1},
      {"7.9%2.5", 1},
      {"7>>1", 3},
      {"-5>>1", -2},
      {"1<3", 8},
      {"1<<62", 4611686018427387904.0},
      {"-1<<63", -9223372036854775808.0},
      {"2<<(-1)", 1},
      {"8>>(-1)", 16},
      {"1<<0.5", 1},
      {"10-2+3", 11},
      {"10-2-3", 5},
      {"2*-3", -6},
      {"3--2", 5},
      {"(-3)*2", -6},
      {"8/2/2", 2},
      {"8/-2", -4},
      {"2**0.5*2**0.5", 2},
      {"-2**3", -8},
      {"(-2)**3", -8},
      {"(-2)**-2", 0.25},
      {"0**0", 1},
      {"0**3", 0},
      {"(-9223372036854775808)%(-1)", 0},
      {"-1&255", 255},
      {"5^(-1)", -6},
      // Brackets of all kinds; adjacent groups multiply.
      {"(1+2)(3+4)", 21},
      {"[1+2]*{3}", 9},
      {"{[(2)]}", 2},
      // Numbers.
      {"1,000+1", 1001},
      {"1 000", 1000},
      {".", 0},
      {"3.+.5", 3.5},
      {"0.1+0.2", 0.3},
      {"10**400/10**100", 1e300},
      {"2**-1074", 4.9406564584124654e-324},
      // Variables: case-insensitive; V8 is 0.
      {"a*A", 36},
      {"a&m", 2},
      {"m%a", 3},
      {"j%a", 0},
      {"a<<m", 48},
  };
  for (const ValueRow& row : rows) {
    const std::string expression = row.expression;
    double value = 0;
    auto failure = FailureOf(parser_, expression, &value);
    ASSERT_FALSE(failure) << expression << ": " << failure->message;
    EXPECT_EQ(value, row.expected) << expression;
  }
}

TEST_F(EvaluateTest, SumsAreFormedInExtendedPrecision) {
  double value = 0;
  ASSERT_FALSE(FailureOf(parser_, "0.1+0.2", &value));
  EXPECT_NE(value, 0.1 + 0.2);
  // 2^64+1-2^64 needs the 64-bit significand.
  ASSERT_FALSE(FailureOf(parser_, "18446744073709551616+1-18446744073709551616", &value));
  EXPECT_EQ(value, 1);
}

struct ErrorRow {
  const char* expression;
  std::type_index type;
  std::string message;
};

TEST_F(EvaluateTest, ArithmeticFaultsAreErrorsNeverInfinities) {
  const std::string invalid(texts::Toolkit(texts::ToolkitText::kInvalidOp, texts::kJapanese));
  const std::string zero(texts::Toolkit(texts::ToolkitText::kZeroDivide, texts::kJapanese));
  const std::string overflow(texts::Toolkit(texts::ToolkitText::kOverflow, texts::kJapanese));
  const std::string divByZero(texts::Toolkit(texts::ToolkitText::kDivByZero, texts::kJapanese));
  const ErrorRow rows[] = {
      {"1/0", typeid(EZeroDivide), zero},
      {"0/0", typeid(EInvalidOp), invalid},
      {"10**400", typeid(EOverflow), overflow},
      {"10**5000", typeid(EOverflow), overflow},
      {"5%0", typeid(EDivByZero), divByZero},
      {"5%0.5", typeid(EDivByZero), divByZero},
      {"1<<63", typeid(EInvalidOp), invalid},
      {"-2<<63", typeid(EInvalidOp), invalid},
      {"10000000000000000000&1", typeid(EInvalidOp), invalid},
      {"0**-1", typeid(EZeroDivide), zero},
      {"0**-0.5", typeid(EZeroDivide), zero},
      {"(-8)**(1/3)", typeid(EInvalidOp), invalid},
      // A fault hidden by a later operation is still found.
      {"1/(1/0)", typeid(EZeroDivide), zero},
      {"0*(1/0)", typeid(EZeroDivide), zero},
      {"(10**5000)/(10**5000)", typeid(EOverflow), overflow},
      {"(10**4000)/(10**4000)*0+1/0", typeid(EZeroDivide), zero},
      // The first faulting operation decides; the last bracket is compiled, and so run, first.
      {"(1/0)+(5%0)", typeid(EDivByZero), divByZero},
      {"(5%0)+(1/0)", typeid(EZeroDivide), zero},
      {"(10**5000)+(0/0)", typeid(EInvalidOp), invalid},
      {"0/0+10**5000", typeid(EOverflow), overflow},
  };
  for (const ErrorRow& row : rows) {
    auto failure = FailureOf(parser_, row.expression);
    ASSERT_TRUE(failure) << row.expression;
    EXPECT_EQ(failure->type, row.type) << row.expression << ": " << failure->message;
    EXPECT_EQ(failure->message, row.message) << row.expression;
  }
}

// An operation of several steps reports the fault of the first step that faults, as the
// hardware would trap there: a shift computes 2^R, then the product or quotient, then the
// conversion to an integer; a remainder converts the dividend, then the divisor, then divides.
TEST_F(EvaluateTest, TheFirstFaultOfAnOperationIsReported) {
  const ErrorRow rows[] = {
      // 2^R overflows before the product could be out of range or 0*inf invalid.
      {"1<<40000", typeid(EOverflow),
       texts::Toolkit(texts::ToolkitText::kOverflow, texts::kJapanese)},
      {"63<<3982503902212586", typeid(EOverflow),
       texts::Toolkit(texts::ToolkitText::kOverflow, texts::kJapanese)},
      {"0<<0898555963", typeid(EOverflow),
       texts::Toolkit(texts::ToolkitText::kOverflow, texts::kJapanese)},
      {"1>>40000", typeid(EOverflow),
       texts::Toolkit(texts::ToolkitText::kOverflow, texts::kJapanese)},
      {"1>>(-40000)", typeid(EOverflow),
       texts::Toolkit(texts::ToolkitText::kOverflow, texts::kJapanese)},
      {"a<<(m*20000)", typeid(EOverflow),
       texts::Toolkit(texts::ToolkitText::kOverflow, texts::kJapanese)},
      // The product overflows, or the quotient divides by zero, before the conversion.
      {"(10**4931)<<10", typeid(EOverflow),
       texts::Toolkit(texts::ToolkitText::kOverflow, texts::kJapanese)},
      {"1>>(-10000000000.5)", typeid(EZeroDivide),
       texts::Toolkit(texts::ToolkitText::kZeroDivide, texts::kJapanese)},
      // Only the conversion faults.
      {"1<<63", typeid(EInvalidOp),
       texts::Toolkit(texts::ToolkitText::kInvalidOp, texts::kJapanese)},
      {"(10**4000)>>1", typeid(EInvalidOp),
       texts::Toolkit(texts::ToolkitText::kInvalidOp, texts::kJapanese)},
      {"(10**4000)&1", typeid(EInvalidOp),
       texts::Toolkit(texts::ToolkitText::kInvalidOp, texts::kJapanese)},
      // The dividend's conversion comes before the division by zero.
      {"(10**30)%0", typeid(EInvalidOp),
       texts::Toolkit(texts::ToolkitText::kInvalidOp, texts::kJapanese)},
      {"5%(10**30)", typeid(EInvalidOp),
       texts::Toolkit(texts::ToolkitText::kInvalidOp, texts::kJapanese)},
  };
  for (const ErrorRow& row : rows) {
    auto failure = FailureOf(parser_, row.expression);
    ASSERT_TRUE(failure) << row.expression;
    EXPECT_EQ(failure->type, row.type) << row.expression << ": " << failure->message;
    EXPECT_EQ(failure->message, row.message) << row.expression;
  }
  // A shift whose steps are all in range still gives its value.
  double value = 0;
  ASSERT_FALSE(FailureOf(parser_, "3<<61>>61", &value));
  EXPECT_EQ(value, 3);
}

TEST_F(EvaluateTest, AFaultLeavesNoStickyStateBehind) {
  ASSERT_TRUE(FailureOf(parser_, "1/0"));
  double value = 0;
  ASSERT_FALSE(FailureOf(parser_, "1/4", &value));
  EXPECT_EQ(value, 0.25);
  // Flags raised outside the engine are not blamed on the next expression.
  volatile double zero = 0;
  volatile double outside = 1 / zero;
  (void)outside;
  ASSERT_FALSE(FailureOf(parser_, "2+2", &value));
  EXPECT_EQ(value, 4);
}

TEST_F(EvaluateTest, NonFiniteVariableValuesAreErrors) {
  parser_.SetExpression("a+1");
  parser_.SetV1(INFINITY);
  EXPECT_THROW(parser_.GetDoubleValue(), EOverflow);
  parser_.SetV1(NAN);
  EXPECT_THROW(parser_.GetDoubleValue(), EInvalidOp);
  parser_.SetV1(1);
  EXPECT_EQ(parser_.GetDoubleValue(), 2);
}

TEST_F(EvaluateTest, ACompiledExpressionFollowsTheVariables) {
  parser_.SetExpression("a*2");
  EXPECT_EQ(parser_.GetDoubleValue(), 12);
  parser_.SetV1(10);
  EXPECT_EQ(parser_.GetDoubleValue(), 20);
  EXPECT_EQ(parser_.GetDoubleValue(), 20);
}

TEST_F(EvaluateTest, ResultsBeyondDoubleRangeOverflowUnderflowRounds) {
  EXPECT_TRUE(FailureOf(parser_, "10**308*10"));
  double value = -1;
  ASSERT_FALSE(FailureOf(parser_, "10**-400", &value));
  EXPECT_EQ(value, 0);
  ASSERT_FALSE(FailureOf(parser_, "(10**-400)*(10**400)", &value));
  EXPECT_DOUBLE_EQ(value, 1);
}

}  // namespace
}  // namespace sumlet
