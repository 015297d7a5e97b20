#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <typeindex>

#include "base/tests/program_language.h"
#include "base/texts.h"
#include "engine/maths_parser.h"

namespace sumlet {
namespace {

class NumericalMethodsTest : public ::testing::Test {
 protected:
  NumericalMethodsTest() {
    parser_.SetV1Name("x");
    for (int i = 2; i <= 8; ++i) parser_.SetVariableName(i, "");
    parser_.SetLanguage(1);
  }
  TMathsParser parser_;
};

TEST_F(NumericalMethodsTest, FindRootHalvesTheIntervalToTheTolerance) {
  double root = parser_.FindRoot("x*x-2", 0, 2, 0.000001);
  EXPECT_EQ(parser_.IterationCount(), 21);
  EXPECT_NEAR(root, std::sqrt(2.0), 2.0 / (1 << 21));
  root = parser_.FindRoot("x*x-2", 0, 2, 0);
  EXPECT_EQ(parser_.IterationCount(), 20);
  EXPECT_NEAR(root, std::sqrt(2.0), 2.0 / (1 << 20));
  // The ends may come in either order; a root at an end passes the sign test.
  EXPECT_NEAR(parser_.FindRoot("x*x-2", 2, 0, 0.000001), std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(parser_.FindRoot("x-2", 0, 2, 0.000001), 2, 1e-6);
  // The method's expression stays compiled, V1 at the last point tried.
  EXPECT_EQ(parser_.GetDoubleValue(), parser_.V1() - 2);
}

TEST_F(NumericalMethodsTest, FindRootWithAnIntervalWithinTheTolerance) {
  EXPECT_EQ(parser_.FindRoot("x-1", 0, 2, 10), 1);
  EXPECT_EQ(parser_.IterationCount(), 0);
  EXPECT_EQ(parser_.FindRoot("x-1", 1, 1, 0.1), 1);
  EXPECT_EQ(parser_.IterationCount(), 0);
}

// A midpoint whose value is exactly 0 ends the search there, counted as the halvings done.
TEST_F(NumericalMethodsTest, FindRootStopsAtAMidpointThatIsARoot) {
  const struct {
    const char* expression;
    double x1, x2, tolerance;
    double root;
    int iterations;
  } rows[] = {
      {"x", -1, 1, 0.001, 0, 1},
      {"x-0.25", -1, 1, 0.001, 0.25, 3},
      {"0.5-x", 0, 2, 0, 0.5, 2},
      {"x*x-4", -1, 3, 0.000001, 2, 2},
      {"x*x-4", 3, -1, 0.000001, 2, 2},
      // On the last halving the root was the answer before too.
      {"x-0.75", 0, 1, 0.25, 0.75, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.expression) + " from " + std::to_string(row.x1));
    EXPECT_EQ(parser_.FindRoot(row.expression, row.x1, row.x2, row.tolerance), row.root);
    EXPECT_EQ(parser_.IterationCount(), row.iterations);
    EXPECT_EQ(parser_.V1(), row.root) << "the last point tried";
  }
}

TEST_F(NumericalMethodsTest, FindRootRefusesAnIntervalWithoutASignChange) {
  try {
    parser_.FindRoot("x*x+1", -1, 1, 0.001);
    FAIL() << "no error";
  } catch (const EInvalidInterval& e) {
    EXPECT_STREQ(e.what(),
                 "初期値区間が適切に設定されていません。解が存在しないか，複数あります。");
  }
  parser_.SetLanguage(0);
  EXPECT_THROW(parser_.FindRoot("x*x+1", -1, 1, 0.001), EInvalidInterval);
  EXPECT_EQ(parser_.LastMessage(),
            "You specified invalid initial range. No root or plural root lies in the range.");
  EXPECT_THROW(parser_.FindRoot("x/0", -1, 1, 0.001), EZeroDivide);
  EXPECT_THROW(parser_.FindRoot("(x", -1, 1, 0.001), EMissMatchingBracket);
}

TEST_F(NumericalMethodsTest, IntegrateBySimpsonOnRefinedSegments) {
  EXPECT_EQ(parser_.Integrate("x*x", 0, 3, 4), 9);
  EXPECT_EQ(parser_.Integrate("x*x", 0, 3, 5), 9);
  EXPECT_NEAR(parser_.Integrate("sin(x)", 0, 3.14159265358979, 100), 2, 1e-5);
  EXPECT_NEAR(parser_.Integrate("exp(x)", 0, 1, 200), std::exp(1.0) - 1, 1e-9);
  EXPECT_NEAR(parser_.Integrate("x*x", 3, 0, 4), -9, 1e-12);
  // Straight lines leave no deviation to choose by; the result must still be exact.
  EXPECT_NEAR(parser_.Integrate("2*x+1", 0, 10, 20), 110, 1e-12);
}

TEST_F(NumericalMethodsTest, IntegrateSplitsTheWidestSegmentWhenNoneDeviates) {
  // The last point evaluated is the right new point of the last split.
  EXPECT_EQ(parser_.Integrate("2*x+1", 0, 4, 6), 20);
  EXPECT_EQ(parser_.V1(), 1.5);
  EXPECT_EQ(parser_.Integrate("2*x+1", 0, 4, 8), 20);
  EXPECT_EQ(parser_.V1(), 3.5);
}

TEST_F(NumericalMethodsTest, IntegrateKeepsItsIntervalsWithinTheArrays) {
  // Fewer than four intervals: the two starting segments, over the whole range.
  for (int n : {-7, 0, 1, 2, 3}) EXPECT_EQ(parser_.Integrate("x*x", 0, 3, n), 9) << n;
  const double most = parser_.Integrate("sin(x)", 0, 3, 1000);
  EXPECT_EQ(parser_.Integrate("sin(x)", 0, 3, 1001), most);
  EXPECT_EQ(parser_.Integrate("sin(x)", 0, 3, 2000000000), most);
  EXPECT_NEAR(most, 1 - std::cos(3.0), 1e-10);
}

TEST_F(NumericalMethodsTest, FindOptimumValueByGoldenSection) {
  EXPECT_NEAR(parser_.FindOptimumValue("(x-1)**2", -3, 5, 0, -1), 1, 1e-4);
  const int steps = parser_.IterationCount();
  EXPECT_GT(steps, 2);
  EXPECT_NEAR(parser_.FindOptimumValue("(x-1)**2", -3, 5, 0, 0), 1, 1e-4);
  EXPECT_EQ(parser_.IterationCount(), steps);
  EXPECT_NEAR(parser_.FindOptimumValue("-(x-1)**2", -3, 5, 0, 1), 1, 1e-4);
  EXPECT_NEAR(parser_.FindOptimumValue("sin(x)", 0, 3, 1e-9, 1), 1.5707963267948966, 1e-6);
  // A coarser tolerance takes fewer steps.
  parser_.FindOptimumValue("(x-1)**2", -3, 5, 0.1, -1);
  EXPECT_LT(parser_.IterationCount(), steps);
}

TEST_F(NumericalMethodsTest, FindOptimumValueEndsWhateverTheTolerance) {
  for (double tolerance : {-1.0, 1e-300, double{NAN}}) {
    EXPECT_NEAR(parser_.FindOptimumValue("(x-1)**2", -3, 5, tolerance, -1), 1, 1e-4) << tolerance;
    EXPECT_LT(parser_.IterationCount(), 10000) << tolerance;
  }
}

// A result that is not finite is an error, in either language, as for GetDoubleValue.
TEST_F(NumericalMethodsTest, ResultsThatAreNotFiniteAreErrors) {
  using Method = std::function<double(TMathsParser&)>;
  struct Row {
    const char* what;
    Method method;
    std::type_index type;
    std::string message;
  };
  const double inf = INFINITY;
  const Row rows[] = {
      // Every value of x is finite; only the double sum of the segments overflows.
      {"integral beyond the double range",
       [](TMathsParser& p) { return p.Integrate("x", 0, 1e308, 4); }, typeid(EOverflow),
       texts::Toolkit(texts::ToolkitText::kOverflow, texts::kJapanese)},
      {"negative integral beyond the double range",
       [](TMathsParser& p) { return p.Integrate("0-x", 0, 1e308, 4); }, typeid(EOverflow),
       texts::Toolkit(texts::ToolkitText::kOverflow, texts::kJapanese)},
      {"root with an infinite end", [inf](TMathsParser& p) { return p.FindRoot("0", 0, inf, 0); },
       typeid(EOverflow), texts::Toolkit(texts::ToolkitText::kOverflow, texts::kJapanese)},
      {"root with a NaN end", [](TMathsParser& p) { return p.FindRoot("0", NAN, 1, 0); },
       typeid(EInvalidOp), texts::Toolkit(texts::ToolkitText::kInvalidOp, texts::kJapanese)},
      {"optimum with an infinite end",
       [inf](TMathsParser& p) { return p.FindOptimumValue("0", 0, inf, 0, 1); }, typeid(EInvalidOp),
       texts::Toolkit(texts::ToolkitText::kInvalidOp, texts::kJapanese)},
  };
  for (int language : {0, 1}) {
    parser_.SetLanguage(language);
    for (const Row& row : rows) {
      try {
        const double value = row.method(parser_);
        ADD_FAILURE() << row.what << " returned " << value;
      } catch (const Exception& e) {
        EXPECT_EQ(std::type_index(typeid(e)), row.type) << row.what << ": " << e.what();
        EXPECT_EQ(e.what(), row.message) << row.what;
      }
    }
  }
  // The largest finite integrals still come back.
  EXPECT_NEAR(parser_.Integrate("x", 0, 1e154, 4), 0.5e308, 1e293);
}

}  // namespace
}  // namespace sumlet
