/*
 * Checks that setting up an engine for the pad gives it fixed variable names, zero values and the
 * requested message language, whatever state it was in. The fixture first fills the engine with
 * other settings and then runs the setup over them, so anything left behind shows. Tests then
 * evaluate expressions and compare values or error messages.
 */
#include "pad/pad_engine.h"

#include <gtest/gtest.h>

#include <string>

#include "base/tests/program_language.h"
#include "engine/engine_errors.h"
#include "engine/engine_texts.h"

namespace sumlet {
namespace {

// An engine that someone else set up first: other names, values and the English texts.
class PadEngineTest : public ::testing::Test {
 protected:
  PadEngineTest() {
    for (int i = 1; i <= TMathsParser::kVariables; ++i) {
      // V1 becomes "q" and V8 "x", names the setup must remove again.
      engine_.SetVariableName(i, std::string(1, static_cast<char>('p' + i)));
      engine_.SetVariable(i, 7);
    }
    engine_.SetLanguage(0);
    SetUpPadEngine(engine_, texts::kJapanese);
  }

  double Value(const std::string& expression) {
    engine_.SetExpression(expression);
    return engine_.GetDoubleValue();
  }

  TMathsParser engine_;
};

TEST_F(PadEngineTest, EachNameIsTheVariableThePanelAndTheLoopFeed) {
  const struct {
    const char* name;
    int index;  // V1 ... V6 from the panel fields A ... Z, V7 from the loop
  } rows[] = {{"a", 1}, {"c", 2}, {"y", 3}, {"z", 4}, {"m", 5}, {"n", 6}, {"i", 7}, {"j", 8}};
  EXPECT_EQ(Value("a+c+y+z+m+n+i+j"), 0) << "every value starts at 0";
  for (const auto& row : rows) {
    // Each variable gets its own value, such as 20.5 for V2, so two swapped names cannot go
    // unnoticed.
    engine_.SetVariable(row.index, row.index * 10 + 0.5);
    EXPECT_EQ(Value(row.name), row.index * 10 + 0.5) << row.name;
    EXPECT_EQ(engine_.VariableName(row.index), row.name);
  }
}

TEST_F(PadEngineTest, OtherNamesAreNoVariablesAndMessagesAreInTheGivenLanguage) {
  for (const int language : {texts::kEnglish, texts::kJapanese, texts::kEnglish}) {
    SetUpPadEngine(engine_, language);
    EXPECT_EQ(engine_.Language(), language);
    // "q" and "x" were valid before the setup ran, while "b" never was.
    for (const char* expression : {"b", "x", "q"}) {
      try {
        Value(expression);
        ADD_FAILURE() << expression << " evaluated";
      } catch (const ESyntaxError& error) {
        EXPECT_EQ(error.Message(), texts::SyntaxError(language)) << expression;
      }
    }
  }
}

}  // namespace
}  // namespace sumlet
