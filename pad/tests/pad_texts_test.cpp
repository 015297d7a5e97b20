// The pad's own texts in both languages, written by the code that writes them; the Japanese
// ones exactly as the calculator has always worded them.

#include "pad/pad_texts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/tests/program_language.h"
#include "base/tests/text_tables.h"
#include "pad/loop.h"
#include "pad/tests/pad_test_support.h"

namespace sumlet {
namespace {

using testing::PadFixture;

// The line the pad writes below `line` on Enter.
std::string WrittenBelow(const std::string& line) {
  PadFixture fixture(line);
  fixture.CaretAtEndOf(0);
  fixture.PressEnter();
  return fixture.pad.Line(1);
}

// An accepted range gives "", which matches none of the expected refusals.
std::string LoopRefusal(const std::string& min, const std::string& max) {
  FormState form;
  form.min = min;
  form.max = max;
  return LoopRangeRefusal(form).value_or("");
}

// Enter hands its notices to the callback that the fixture gave the controller. The first one is
// returned, or "" when none came, since front() needs a non-empty vector.
std::string UnreadMarksNotice(const std::string& line) {
  PadFixture fixture(line);
  fixture.CaretAtEndOf(0);
  fixture.PressEnter();
  return fixture.host.notices.empty() ? "" : fixture.host.notices.front();
}

// No key is pressed: the fixture opens the code page while it is being constructed, and reports to
// its host, which is declared earlier and so already exists.
std::string CodePageReport(const std::string& name) {
  const PadFixture fixture("", name);
  return fixture.host.errors.empty() ? "" : fixture.host.errors.front();
}

TEST(PadTextsTest, EveryTextSpeaksTheProgramsLanguage) {
  // Rows hold functions, so a text is made when its row runs, not when the table is built. 10^17
  // still fits in 64 bits but has too many digits to show, while 10^19 exceeds 2^63 - 1.
  const std::vector<testing::LanguageRow> rows = {
      {"result line", [] { return WrittenBelow("100000000000000000"); }, "有効桁数オーバー",
       "Too many digits"},
      {"brackets", [] { return WrittenBelow("(1+2"); }, "括弧が不一致", "Brackets do not match"},
      {"beyond 64 bits", [] { return WrittenBelow("10000000000000000000"); },
       "内部処理オーバーフロー", "Internal overflow"},
      {"loop: min above max", [] { return LoopRefusal("5", "4"); }, "minの方がmaxより大きい",
       "min is greater than max"},
      {"loop: too wide", [] { return LoopRefusal("0", "1001"); },
       "min-maxの幅は1000以内にしてください", "Keep max - min within 1000"},
      {"unread marks", [] { return UnreadMarksNotice("６・３"); },
       "「・」と「〜」は式として読みません。割り算は「/」か「／」、べき乗は「~」か「～」で入力"
       "してください",
       "\"・\" and \"〜\" are not read in an expression: type \"/\" or \"／\" to divide, \"~\" or "
       "\"～\" for a power"},
      {"unknown code page", [] { return CodePageReport("NO-SUCH-CHARSET"); },
       "コードページ 'NO-SUCH-CHARSET' は使えません。UTF-8 を使います。",
       "Cannot use code page 'NO-SUCH-CHARSET'. Using UTF-8."},
  };
  testing::ExpectEachLanguage(rows);
}

TEST(PadTextsTest, EveryTextIsThereInEveryLanguage) {
  testing::ExpectEveryTextInEveryLanguage<PadText>(
      [](PadText text, int language) { return PadMessage(text, language); });
}

}  // namespace
}  // namespace sumlet
