/*
 * Gives DetectVariables expressions with lists of excluded names and reads the parser's eight
 * names back as one comma-joined string. The rows pin down what counts as a name, which words are
 * removed beforehand and when the old names stay. GetValueName, which cuts a single name, is
 * tested by itself, and the last test compiles an expression with the names detected in it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/functions.h"
#include "engine/maths_parser.h"

namespace sumlet {
namespace {

std::string Names(const TMathsParser& parser) {
  std::string joined;
  // Seven commas come out whatever the names are, so an empty slot stays visible: one name x gives
  // "x,,,,,,,".
  for (int i = 1; i <= 8; ++i) joined += (i > 1 ? "," : "") + parser.VariableName(i);
  return joined;
}

TEST(VariableDetectionTest, NamesInOrderOfFirstAppearance) {
  // Case separates names but not exclusions: "a+b+A" gives three names, and excluding "A" removes
  // both a and A. An excluded candidate is skipped by one character only, so excluding "xy" still
  // finds "y".
  const struct {
    const char* expression;
    const char* excluded;
    const char* names;
  } rows[] = {
      {"x*x+y*sin(z)", "", "x,y,z,,,,,"},
      {"a+b+A", "", "a,b,A,,,,,"},
      {"a+b+A", "A", "b,,,,,,,"},
      {"2*pi", "", ",,,,,,,"},
      {"t1+t2", "", "t1,t2,,,,,,"},
      {"x y", "", "xy,,,,,,,"},
      {"xy+1", "xy", "y,,,,,,,"},
      {"x%y", "", "x%y,,,,,,,"},
      {"sqr(x)", "", "sqr(x,,,,,,,"},
      {"sqrt(x)+LOG10(y)", "", "x,y,,,,,,"},
      {"a+b+c+d+e+f+g+h+k", "", "a,b,c,d,e,f,g,h"},
      {"p+q+r", "\"Q\" , r", "p,,,,,,,"},
      {"a+b", "x,,y,", "a,b,,,,,,"},
      {"a+b", "\"a\"\"b\",b", "a,,,,,,,"},
      {"a\"b+c", "\"a\"\"b\"", "b,c,,,,,,"},
  };
  for (const auto& row : rows) {
    TMathsParser parser;
    parser.DetectVariables(row.expression, row.excluded);
    EXPECT_EQ(Names(parser), row.names) << row.expression << " / " << row.excluded;
  }
}

TEST(VariableDetectionTest, EveryFunctionsWordIsTakenOut) {
  for (const FunctionRow& function : kFunctions) {
    // A row may have no word to take out.
    if (function.detectedWord.empty()) continue;
    const std::string word(function.detectedWord);
    std::string upper = word;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::pair<std::string, const char*> rows[] = {
        {word + "(x)+y*2", "x,y,,,,,,"},
        {"y*" + upper + "[x]+" + upper + "(y)", "y,x,,,,,,"},
    };
    for (const auto& [expression, names] : rows) {
      TMathsParser parser;
      parser.DetectVariables(expression, "");
      EXPECT_EQ(Names(parser), names) << expression;
    }
  }
}

// One parser serves all three calls, so the order matters: the first two must leave the initial
// names for the third to clear.
TEST(VariableDetectionTest, NothingToScanLeavesTheNames) {
  TMathsParser parser;
  parser.DetectVariables("pi", "");
  EXPECT_EQ(Names(parser), "a,b,c,d,e,f,g,x");
  parser.DetectVariables("", "");
  EXPECT_EQ(Names(parser), "a,b,c,d,e,f,g,x");
  // Brackets remain to be scanned: eight empty names.
  parser.DetectVariables("sin( )", "");
  EXPECT_EQ(Names(parser), ",,,,,,,");
}

TEST(VariableDetectionTest, ManyOccurrencesAreAllScanned) {
  // Sixty occurrences of one name before the second name appears.
  std::string expression;
  for (int i = 0; i < 60; ++i) expression += "x+";
  expression += "y";
  // Far more names than slots: x and y take two, n0 to n5 the other six.
  for (int i = 0; i < 5000; ++i) expression += "+n" + std::to_string(i);
  TMathsParser parser;
  parser.DetectVariables(expression, "");
  EXPECT_EQ(Names(parser), "x,y,n0,n1,n2,n3,n4,n5");
}

TEST(VariableDetectionTest, GetValueNameCutsAtATerminator) {
  const std::pair<const char*, const char*> rows[] = {
      {"abc+d", "abc"},       {"x", "x"},   {")x", ""},   {"x(y)z", "x(y"}, {"q]r", "q"},
      {"q}r", "q"},           {"q^2", "q"}, {"a/b", "a"}, {"a-b", "a"},     {"a*b", "a"},
      {"a&b|c<d", "a&b|c<d"},
  };
  // A text that starts with a terminator gives an empty name; an opening bracket does not end one.
  for (const auto& [text, name] : rows) EXPECT_EQ(TMathsParser::GetValueName(text), name) << text;
}

TEST(VariableDetectionTest, DetectedNamesCompile) {
  TMathsParser parser;
  parser.DetectVariables("2*rate+base", "");
  // Values go by order of appearance: rate is V1 and base is V2, so 2*3+4 gives 10.
  parser.SetV1(3);
  parser.SetV2(4);
  parser.SetExpression("2*rate+base");
  EXPECT_EQ(parser.GetDoubleValue(), 10);
}

}  // namespace
}  // namespace sumlet
