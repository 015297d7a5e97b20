#include "pad/typed_text.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/engine_errors.h"
#include "pad/evaluate_line.h"
#include "pad/pad_controller.h"
#include "pad/tests/pad_test_support.h"

namespace sumlet {
namespace {

TEST(TypedAsAscii, ReadsWhatAnInputMethodTypesForTheKeys) {
  const struct {
    const char* typed;
    const char* ascii;
  } rows[] = {
      // What mozc types in its default hiragana mode for "1+2", "(1+2)*3", "0xFF", "1-2".
      {"１＋２", "1+2"},
      {"（１＋２）＊３", "(1+2)*3"},
      {"０ｘFF", "0xFF"},
      {"１−２", "1-2"},
      {"「１＋２」＊３", "[1+2]*3"},
      {"１　＋２", "1 +2"},
      // Both ends of the full-width range and its neighbours, which are no ASCII forms.
      {"！～", "!~"},
      {"｟｠", "｟｠"},
      {"\xEF\xBC\x80", "\xEF\xBC\x80"},  // U+FF00, unassigned
      {"ｦ", "ｦ"},                        // half-width katakana
      // Not read: a middle dot and a wave dash mean something else than "/" and "~".
      {"６・３", "6・3"},
      {"２〜３", "2〜3"},
      {"１ー２", "1ー2"},  // the long vowel mark
      {"『１』", "『1』"},
      // Other text and broken UTF-8 pass unchanged, also a sequence cut off at the end.
      {"あ＋１", "あ+1"},
      {"1+2", "1+2"},
      {"", ""},
      {"\xEF\xBC", "\xEF\xBC"},
      {"１\xEF", "1\xEF"},
      {"\xFF\xEF\xBC\x91", "\xFF\x31"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(TypedAsAscii(row.typed), row.ascii) << row.typed;
    EXPECT_EQ(HasTypedForms(row.typed), std::string(row.typed) != row.ascii) << row.typed;
  }
}

TEST(TypedAsAscii, LeavesEveryAsciiTextAsItIs) {
  std::string all;
  for (int c = 1; c < 0x80; ++c) all += static_cast<char>(c);
  EXPECT_EQ(TypedAsAscii(all), all);
  EXPECT_FALSE(HasTypedForms(all));
}

class TypedLineTest : public ::testing::Test {
 protected:
  TypedLineTest() { SetUpPadEngine(engine_, texts::kJapanese); }

  std::string Evaluate(const std::string& line, const FormState& form = {}) {
    try {
      return EvaluateLine(engine_, line, form, ",");
    } catch (const ESyntaxError&) {
      return "syntax error";
    } catch (const EMissMatchingBracket&) {
      return "brackets";
    } catch (const Exception& e) {
      return e.what();
    }
  }

  TMathsParser engine_;
};

TEST_F(TypedLineTest, FullWidthLinesGiveTheResultsOfTheirKeys) {
  const struct {
    const char* line;
    const char* result;
  } rows[] = {
      {"１＋２", "=3"},           {"（１＋２）＊３", "=9"},
      {"０ｘFF", "=255"},         {"０ｘｆｆ＋１", "=256"},
      {"０ｂ１０１", "=5"},       {"１　＋２", "=3"},
      {"１０−２", "=8"},          {"「１＋２」＊３", "=9"},
      {"１０／４", "= 2.500000"}, {"２～３", "=8"},
      {"ｓｉｎ（０）", "=0"},     {"（１＋２", "brackets"},
      {"「１＋２", "brackets"},   {"０ｘｆｇ", "'0xfg' は整数ではありません"},
      {"６・３", "syntax error"}, {"２〜３", "syntax error"},
  };
  for (const auto& row : rows) EXPECT_EQ(Evaluate(row.line), row.result) << row.line;
}

TEST_F(TypedLineTest, FullWidthFieldsAreRead) {
  FormState form;
  form.fields[0] = "１０";    // a
  form.fields[5] = "＄ｆｆ";  // n
  EXPECT_EQ(Evaluate("a+n", form), "=265");
  EXPECT_EQ(Evaluate("1+1", form), "=2");
  form.fields[1] = "１．５";
  EXPECT_EQ(Evaluate("1+1", form), "'1.5' は整数ではありません");
}

// A field that is no integer stops every line, as ever, but no longer silently: the window
// is told which field it is, and only for a field, not for a line's own bad literal.
TEST(UnreadableFieldTest, EnterAndTheLoopMarkTheFieldThatStoppedThem) {
  const struct {
    const char* field;  // the text of y
    const char* line;
    std::vector<std::string> marked;
  } rows[] = {
      {"abc", "1+1", {"2 'abc' は整数ではありません"}},
      {"１．５", "1+1", {"2 '1.5' は整数ではありません"}},
      {"", "1+1", {"2 '' は整数ではありません"}},
      {"１０", "1+1", {}},
      {"0", "0xg", {}},
  };
  for (const auto& row : rows) {
    for (const bool loop : {false, true}) {
      testing::PadFixture fixture(row.line);
      fixture.host.form.fields[2] = row.field;
      fixture.CaretAtEndOf(0);
      if (loop) {
        fixture.controller.Button1Click();
      } else {
        fixture.PressEnter();
      }
      EXPECT_EQ(fixture.host.unreadable, row.marked) << row.field << " " << row.line << loop;
      EXPECT_TRUE(fixture.host.errors.empty());
    }
  }
}

// "・" and "〜" stay unread; a line that holds them and so cannot be read says why, and no
// other line does.
TEST(UnreadMarksTest, ALineThatCannotBeReadForThemSaysWhy) {
  const struct {
    const char* line;
    bool said;
  } rows[] = {
      {"６・３", true}, {"２〜３", true}, {"abc", false}, {"１＋２", false}, {"(1・2", false},
  };
  for (const auto& row : rows) {
    testing::PadFixture fixture(row.line);
    fixture.CaretAtEndOf(0);
    fixture.PressEnter();
    EXPECT_EQ(fixture.host.notices.size(), row.said ? 1u : 0u) << row.line;
  }
}

TEST(TypedResultLine, AFullWidthEqualsSignBeginsAResultLine) {
  EXPECT_FALSE(IsLineToEvaluate("＝３"));
  EXPECT_FALSE(IsLineToEvaluate("=3"));
  EXPECT_TRUE(IsLineToEvaluate("１＝３"));
}

TEST(TypedLoop, RunsOverFullWidthBounds) {
  testing::PadFixture fixture("i*i");
  fixture.host.form.min = "１";
  fixture.host.form.max = "３";
  fixture.CaretAtEndOf(0);
  fixture.controller.Button1Click();
  EXPECT_EQ(fixture.Lines(),
            (std::vector<std::string>{"i*i", "i=1: =1", "i=2: =4", "i=3: =9", ""}));
  EXPECT_TRUE(fixture.host.errors.empty());
}

TEST(TypedEnter, EvaluatesAFullWidthLineAndKeepsItAsTyped) {
  testing::PadFixture fixture("１＋２");
  fixture.CaretAtEndOf(0);
  fixture.PressEnter();
  EXPECT_EQ(fixture.Lines(), (std::vector<std::string>{"１＋２", "=3", ""}));
}

}  // namespace
}  // namespace sumlet
