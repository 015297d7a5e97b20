#include "pad/text_conversions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/errors.h"
#include "base/tests/program_language.h"

namespace sumlet {
namespace {

TextCodePage Utf8() {
  return TextCodePage::Open("UTF-8", nullptr);
}
TextCodePage ShiftJis() {
  return TextCodePage::Open("Shift_JIS", nullptr);
}

struct Case {
  std::string selection;
  std::optional<std::string> line;
};

TEST(TextConversionsTest, CharactersToCodes) {
  const Case cases[] = {
      {"", std::nullopt},
      {"A", "=41"},
      {"1+2", "=312B32"},
      {"1\r\n1", "=310D0A31"},
      {"\x82\xA0", "=82A0"},
      {std::string("\x00\x7F\x80\xFF", 4), "=007F80FF"},  // never sign-extended
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CharactersToCodes(c.selection), c.line) << c.selection;
  }
}

TEST(TextConversionsTest, CodesToCharacters) {
  const Case cases[] = {
      {"", std::nullopt},
      {"41424", std::nullopt},  // odd length: nothing, and no error
      {"414243", "=ABC"},
      {"4a", "=J"},
      {"4A", "=J"},
      {"82a0", "=\x82\xA0"},
      {"310D0A31", "=1\r\n1"},
      {"00fF80", std::string("=\x00\xFF\x80", 4)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodesToCharacters(c.selection, Utf8()), c.line) << c.selection;
  }
}

TEST(TextConversionsTest, CodesToCharactersFailsOnTheFirstBadPair) {
  struct Failure {
    std::string selection;
    std::string message;
  };
  const Failure failures[] = {
      {"41 042", "'0x 0' は整数ではありません"},
      {"4g", "'0x4g' は整数ではありません"},
      {"+1", "'0x+1' は整数ではありません"},
      {"31\r\n", "'0x\r\n' は整数ではありません"},
      {"zz00GG", "'0xzz' は整数ではありません"},            // the first bad pair is named
      {"4\x82", "'0x4\xEF\xBF\xBD' は整数ではありません"},  // shown as valid text
  };
  for (const auto& f : failures) {
    try {
      const auto line = CodesToCharacters(f.selection, Utf8());
      ADD_FAILURE() << f.selection << " gave " << line.value_or("nothing");
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), f.message) << f.selection;
    }
  }
}

TEST(TextConversionsTest, InvertHexDigits) {
  const Case cases[] = {
      {"", std::nullopt}, {"0123456789ABCDEF", "=FEDCBA9876543210"},
      {"00FF", "=FF00"},  {"0x1F", "=FE0"},
      {"1a2B", "=ED4"},   {"ff", "="},
      {"FF", "=00"},      {"A\r\nB G", "=54"},
      {"\x83\x41", "=5"},  // the second byte of a double-byte character is a byte like any other
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InvertHexDigits(c.selection), c.line) << c.selection;
  }
}

TEST(TextConversionsTest, RoundTripThroughTheCodePage) {
  struct CodePageCase {
    TextCodePage page;
    std::string text;
    std::string codes;
  };
  const CodePageCase cases[] = {
      {ShiftJis(), "あ", "=82A0"},
      {Utf8(), "あ", "=E38182"},
      {ShiftJis(), "1+ア", "=312B8341"},
  };
  for (const auto& c : cases) {
    const auto codes = CharactersToCodes(c.page.Encode(c.text));
    ASSERT_EQ(codes, c.codes) << c.page.Name() << " " << c.text;
    const auto back = CodesToCharacters(codes->substr(1), c.page);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(c.page.Decode(*back), "=" + c.text) << c.page.Name();
  }
  // Lower-case codes give the same character.
  EXPECT_EQ(ShiftJis().Decode(CodesToCharacters("82a0", ShiftJis()).value()), "=あ");
  // ア is 0x83 0x41 in Shift_JIS; its second byte reads as the digit A.
  EXPECT_EQ(InvertHexDigits(ShiftJis().Encode("ア")), "=5");
  // Codes that form no text in the code page still give a line the pad can hold.
  EXPECT_EQ(ShiftJis().Decode(CodesToCharacters("8200", ShiftJis()).value()),
            "=\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace sumlet
