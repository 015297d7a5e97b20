/*
 * Checks the way from a typed line to its result line: literals are rewritten, the panel fields
 * are converted, the engine evaluates, and the value is written in the forms that the toggles ask
 * for. Most cases are tables of input and exact expected text, run in a loop that names the
 * failing row. The tests on the fixture share one prepared engine within a test, while the number
 * writers, the separator conversion and StrToInt are called directly. Fixed-point output is also
 * compared with what printf writes, and the last test runs in a child process with limited memory.
 */
#include "pad/evaluate_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/engine_texts.h"
#include "engine/tests/engine_test_support.h"
#include "pad/pad_engine.h"
#include "pad/str_to_int.h"
#include "pad/tests/pad_test_support.h"

namespace sumlet {
namespace {

// Prepares the engine as the calculator does, with Japanese texts, which the expected messages
// below depend on. The test framework builds a new fixture for each test, so no variable or
// language setting carries over from one test to the next.
class EvaluateLineTest : public ::testing::Test {
 protected:
  EvaluateLineTest() { SetUpPadEngine(engine_, texts::kJapanese); }

  std::string Evaluate(const std::string& line, const FormState& form = {}) {
    try {
      // The separator is passed in, so that the grouped results do not depend on the locale of the
      // machine.
      return EvaluateLine(engine_, line, form, ",");
    } catch (const Exception& e) {
      // An error becomes text with its type and message, so an unexpected one shows up in the
      // failed comparison instead of ending the test.
      return std::string("error ") + typeid(e).name() + ": " + e.what();
    }
  }

  TMathsParser engine_;
};

FormState Toggles(bool dec, bool hex, bool bin, bool sepa = false) {
  FormState form;
  form.dec = dec;
  form.hex = hex;
  form.bin = bin;
  form.sepa = sepa;
  return form;
}

TEST_F(EvaluateLineTest, EveryToggleCombination) {
  const struct {
    bool dec, hex, bin;
    const char* line255;
    const char* lineMinus1;
  } rows[] = {
      {true, false, false, "=255", "=-1"},
      {false, true, false, "=0xFF", "=0xFFFFFFFFFFFFFFFF"},
      {false, false, true, "=0b11111111", nullptr},
      {true, true, false, "=255(0xFF)", "=-1(0xFFFFFFFFFFFFFFFF)"},
      {true, false, true, "=255(0b11111111)", nullptr},
      {false, true, true, "=0xFF(0b11111111)", nullptr},
      {true, true, true, "=255(0xFF)(0b11111111)", nullptr},
      {false, false, false, "=", "="},
  };
  for (const auto& row : rows) {
    const FormState form = Toggles(row.dec, row.hex, row.bin);
    EXPECT_EQ(Evaluate("255", form), row.line255) << row.dec << row.hex << row.bin;
    // The rows without a text for -1 are those with binary, where it takes 64 digits; the check
    // after the loop covers the form with binary alone.
    if (row.lineMinus1) {
      EXPECT_EQ(Evaluate("-1", form), row.lineMinus1);
    }
    // A fraction ignores every toggle.
    EXPECT_EQ(Evaluate("10/4", form), "= 2.500000");
  }
  EXPECT_EQ(Evaluate("-1", Toggles(false, false, true)), "=0b" + std::string(64, '1'));
}

TEST_F(EvaluateLineTest, Renderings) {
  // Bin fills up to whole groups of four digits: 5 is 101 and gets one zero, 256 has nine digits
  // and gets three.
  EXPECT_EQ(Bin(5), "0101");
  EXPECT_EQ(Bin(0), "0000");
  EXPECT_EQ(Bin(256), "000100000000");
  EXPECT_EQ(Hex(0), "0");
  // Hex shows the two's complement pattern, so the smallest value, which has no positive
  // counterpart, needs no sign.
  EXPECT_EQ(Hex(INT64_MIN), "8000000000000000");
  const std::pair<std::int64_t, const char*> grouped[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {1234567, "1,234,567"},
      {-1234567, "-1,234,567"},
      {-999, "-999"},
      {INT64_MAX, "9,223,372,036,854,775,807"},
      {INT64_MIN, "-9,223,372,036,854,775,808"},
  };
  for (const auto& [n, text] : grouped) EXPECT_EQ(Grouped(n, ","), text) << n;
  EXPECT_EQ(Grouped(1234567, "."), "1.234.567");
  // This separator is three bytes long in UTF-8 and must go in whole at each place.
  EXPECT_EQ(Grouped(1234567, "\u202f"), "1\u202f234\u202f567");
}

TEST_F(EvaluateLineTest, SeparatorsAndForms) {
  const FormState grouped = Toggles(true, false, false, true);
  EXPECT_EQ(Evaluate("1234567", grouped), "=1,234,567");
  EXPECT_EQ(Evaluate("-1234567", grouped), "=-1,234,567");
  EXPECT_EQ(Evaluate("0", grouped), "=0");
  EXPECT_EQ(Evaluate("999", grouped), "=999");
  // Calls EvaluateLine itself, because the fixture's Evaluate always passes a comma.
  EXPECT_EQ(EvaluateLine(engine_, "1234567", grouped, "."), "=1.234.567");
  // The separator does not touch hexadecimal or binary parts.
  EXPECT_EQ(Evaluate("4096", Toggles(true, true, false, true)), "=4,096(0x1000)");
  EXPECT_EQ(Evaluate("1/2"), "= 0.500000");
  EXPECT_EQ(Evaluate("2/3"), "= 0.666667");
  EXPECT_EQ(Evaluate("-1/3"), "= -0.333333");
  // -0.0000001 rounds to zero at six decimals but stays a fraction and keeps its sign, unlike the
  // integer zero below.
  EXPECT_EQ(Evaluate("0-1/10000000"), "= -0.000000");
  EXPECT_EQ(Evaluate("123456789.125"), "= 123456789.125000");
  // Zero times a negative number is zero, never "-0".
  EXPECT_EQ(Evaluate("0*-1"), "=0");
  // Binary writes zero as a full group of four digits, while hexadecimal writes a single one.
  EXPECT_EQ(Evaluate("0*-1", Toggles(true, true, true)), "=0(0x0)(0b0000)");
}

// A double has 53 significant bits, so above 2^53 it no longer tells every integer from the next.
// The rows fix where a plain result gives way to the message about too many digits, on both sides
// of zero.
TEST_F(EvaluateLineTest, PrecisionBoundary) {
  const std::pair<const char*, const char*> rows[] = {
      {"9007199254740991", "=9007199254740991"},
      {"9007199254740992", "=9007199254740992"},
      {"-9007199254740992", "=-9007199254740992"},
      {"18014398509481984", "有効桁数オーバー"},  // 2^54
      {"100000000000000000", "有効桁数オーバー"},
      {"-100000000000000000", "有効桁数オーバー"},
      {"-9223372036854775808", "有効桁数オーバー"},
      {"-9223372036854775807", "有効桁数オーバー"},
  };
  for (const auto& [line, expected] : rows) EXPECT_EQ(Evaluate(line), expected) << line;
  // Between 2^53 and 2^54 it depends on the neighbour: 2^53+2 has an odd neighbour 2^53+1,
  // which rounds to 2^53 (ties to even), not to it.
  EXPECT_EQ(Evaluate("9007199254740994"), "=9007199254740994");
  // The neighbour 2^53+3 lies halfway between 2^53+2 and 2^53+4 and rounds to the latter, so as
  // doubles the two are the same number.
  EXPECT_EQ(Evaluate("9007199254740996"), "有効桁数オーバー");
}

// printf with a buffer far larger than any fixed text: an independent account of the digits.
std::string Printf(long double value, int decimals) {
  std::vector<char> text(10000);
  const int length = std::snprintf(text.data(), text.size(), "%.*Lf", decimals, value);
  EXPECT_GT(length, 0);
  // snprintf returns the length it wanted to write, so a text cut short by the buffer fails here
  // instead of serving as the expected value.
  EXPECT_LT(static_cast<std::size_t>(length), text.size());
  // A failed call returns a negative length, which would turn into a huge size without the max.
  return std::string(text.data(), static_cast<std::size_t>(std::max(length, 0)));
}

// The values cover exact ties, fractions without an end in binary, negative zero, and the smallest
// and largest magnitudes of both types. Each one is written at every listed digit count, up to the
// most that FixedPoint takes.
TEST(FixedPointTest, WritesWhatPrintfWritesAtEveryPrecision) {
  const long double values[] = {
      0.5L,
      -0.125L,
      1.0L / 3,
      2.0L / 3,
      2.5L,
      0.0078125L,
      1e-7L,
      9.9999995L,
      -0.0L,
      123456789.987654321L,
      0x1p63L,
      1e20L,
      1.0L / 128,
      std::numeric_limits<long double>::min(),
      std::numeric_limits<long double>::denorm_min(),
      std::numeric_limits<double>::denorm_min(),
      -std::numeric_limits<double>::max(),
      std::numeric_limits<long double>::max(),
  };
  for (const long double value : values) {
    for (const int decimals : {0, 1, 2, 6, 17, 21, 40, kMaxDecimals}) {
      const std::string expected = Printf(value, decimals);
      EXPECT_EQ(FixedPoint(value, decimals), expected)
          << static_cast<double>(value) << " at " << decimals;
      const auto asDouble = static_cast<double>(value);
      // Only a value that a double holds exactly must give the same digits again. 1.0L / 3 changes
      // in the conversion where long double is wider, and would differ at 40 decimals.
      if (asDouble == value) {
        EXPECT_EQ(FixedPoint(asDouble, decimals), expected) << asDouble << " at " << decimals;
      }
    }
  }
}

TEST(FixedPointTest, RoundsToTheNearestAndTiesToEven) {
  const struct {
    long double value;
    int decimals;
    const char* text;
  } rows[] = {
      {0.5L, 0, "0"},
      {1.5L, 0, "2"},
      {2.5L, 0, "2"},
      {-0.125L, 2, "-0.12"},
      {0.375L, 2, "0.38"},
      {1.0L / 128, 6, "0.007812"},
      {0.9999996L, 6, "1.000000"},
      {-0.0L, 1, "-0.0"},
      {1e-7L, 6, "0.000000"},
      {0x1p-10L, 10, "0.0009765625"},
      {0x1p-10L, 9, "0.000976562"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(FixedPoint(row.value, row.decimals), row.text) << row.text;
    // Rows that change slightly as a double, such as 1e-7, are far enough from a tie to round to
    // the same text.
    EXPECT_EQ(FixedPoint(static_cast<double>(row.value), row.decimals), row.text) << row.text;
  }
}

// The buffer holds the longest text there is: every integer digit of the largest long double,
// its sign and all the decimals, never a text cut short.
TEST(FixedPointTest, TheLargestLongDoubleComesWholeAtTheMostDecimals) {
  const long double largest = std::numeric_limits<long double>::max();
  // The largest value is an integer, so every decimal is a zero.
  const std::string zeros = "." + std::string(kMaxDecimals, '0');
  const std::string positive = FixedPoint(largest, kMaxDecimals);
  EXPECT_EQ(positive, Printf(largest, kMaxDecimals));
  // 4933 is the number of integer digits of about 1.19e4932, so this test expects a long double
  // with a 15-bit exponent.
  EXPECT_EQ(positive.size(), 4933u + zeros.size());
  EXPECT_TRUE(positive.starts_with("118973149535723176")) << positive.substr(0, 30);
  EXPECT_TRUE(positive.ends_with(zeros));
  EXPECT_EQ(FixedPoint(-largest, kMaxDecimals), "-" + positive);
  const double largestDouble = -std::numeric_limits<double>::max();
  EXPECT_EQ(FixedPoint(largestDouble, kMaxDecimals), Printf(largestDouble, kMaxDecimals));
}

TEST(FixedPointTest, RefusesADigitCountOutOfRange) {
  // The two extremes also catch a range check that would overflow by doing arithmetic on the
  // count.
  for (const int decimals : {-1, kMaxDecimals + 1, INT_MIN, INT_MAX}) {
    EXPECT_THROW(FixedPoint(0.5L, decimals), std::out_of_range) << decimals;
    EXPECT_THROW(FixedPoint(0.5, decimals), std::out_of_range) << decimals;
  }
}

// Six digits, the pad's, give the result lines as they have always been.
TEST(FixedPointTest, SixDecimalsOfADouble) {
  // Decimal ties are rarely ties in binary: 5e-7 is stored slightly below the half and goes down,
  // 2.5e-6 slightly above and goes up. Near 1.4e14 doubles are 1/32 apart, which is why the last
  // row ends in .843750 and not in .857143.
  const std::pair<double, const char*> rows[] = {
      {0.5, "0.500000"},       {-0.125, "-0.125000"},   {1.0 / 3, "0.333333"},
      {-2.0 / 3, "-0.666667"}, {2.0 / 7, "0.285714"},   {0.1 + 0.2, "0.300000"},
      {5e-7, "0.000000"},      {2.5e-6, "0.000003"},    {1.0000005, "1.000001"},
      {1.0 / 128, "0.007812"}, {123.456, "123.456000"}, {-1e15 / 7, "-142857142857142.843750"},
  };
  for (const auto& [value, text] : rows) EXPECT_EQ(FixedPoint(value, 6), text) << text;
}

TEST_F(EvaluateLineTest, AFractionHasTheFormsDecimals) {
  FormState form;
  EXPECT_EQ(form.decimals, 6);
  EXPECT_EQ(Evaluate("1/3", form), "= 0.333333");
  // With 0 decimals the point goes too, but the blank after "=" still marks a fraction.
  const std::pair<int, const char*> rows[] = {{0, "= 0"}, {2, "= 0.33"}, {12, "= 0.333333333333"}};
  for (const auto& [decimals, line] : rows) {
    form.decimals = decimals;
    EXPECT_EQ(Evaluate("1/3", form), line) << decimals;
  }
  form.decimals = 1;
  EXPECT_EQ(Evaluate("7", form), "=7");  // an integer has no point
}

// A null text marks a line that must throw. Prefixes count in lower case only, and also in the
// middle of a number: in "10x5" the part "0x5" becomes 5 behind the 1, giving 15. A binary literal
// that is too long loses its leading digits, so the last long row gives 1, whereas a hexadecimal
// one that is too long is an error in the next test.
TEST_F(EvaluateLineTest, LiteralRewriting) {
  const std::pair<const char*, const char*> rows[] = {
      {"0x1F+1", "31+1"},
      {"0b101*2", "5*2"},
      {"0b", "0"},
      {"0b1a", "1a"},
      {"0xff", "255"},
      {"0xFF", "255"},
      {"0X1F", "0X1F"},
      {"0B11", "0B11"},
      {"0xFFFFFFFFFFFFFFFF", "-1"},
      {"0x8000000000000000", "-9223372036854775808"},
      {"10x5", "15"},
      {"0x10x5", nullptr},
      {"0b"
       "1111111111111111111111111111111111111111111111111111111111111111",
       "-1"},
      {"0b1"
       "0000000000000000000000000000000000000000000000000000000000000001",
       "1"},
      {"(0x1)(0b1)", "(1)(1)"},
      {"0x1 + 0x2", "1 + 2"},
      {"あ0x1", "あ1"},
  };
  for (const auto& [line, prepared] : rows) {
    if (prepared) {
      EXPECT_EQ(RewriteLiterals(line), prepared) << line;
    } else {
      EXPECT_THROW(RewriteLiterals(line), EConvertError) << line;
    }
  }
  EXPECT_EQ(Evaluate("0x1F+1"), "=32");
  EXPECT_EQ(Evaluate("0b101*2"), "=10");
  EXPECT_EQ(Evaluate("0b"), "=0");
}

TEST_F(EvaluateLineTest, ErrorsAndTheirMessages) {
  // Asks for Japanese explicitly, so that the expected text does not follow the program's
  // language.
  const auto notInteger = [](const std::string& text) {
    return texts::NotAnInteger(text, texts::kJapanese);
  };
  const struct {
    const char* line;
    std::type_index type;
    std::string message;
  } rows[] = {
      {"0xfg", typeid(EConvertError), notInteger("0xfg")},
      {"0x", typeid(EConvertError), notInteger("0x")},
      {"0x+1", typeid(EConvertError), notInteger("0x")},
      {"0x10000000000000000", typeid(EConvertError), notInteger("0x10000000000000000")},
      {"0b12", typeid(Exception), "Abnormal strings"},
      {"0b2", typeid(Exception), "Abnormal strings"},
      {"0b1a", typeid(EConvertError), notInteger("00130001")},
      {"0b1q", typeid(ESyntaxError), "誤った表記が見られます。修正して下さい。"},
      {"10000000000000000000", typeid(EInvalidOp),
       texts::Toolkit(texts::ToolkitText::kInvalidOp, texts::kJapanese)},
      {"-10000000000000000000", typeid(EInvalidOp),
       texts::Toolkit(texts::ToolkitText::kInvalidOp, texts::kJapanese)},
      {"1/0", typeid(EZeroDivide),
       texts::Toolkit(texts::ToolkitText::kZeroDivide, texts::kJapanese)},
      {"(1+2", typeid(EMissMatchingBracket),
       "括弧の数が一致していません。式を再点検してください。"},
  };
  for (const auto& row : rows) {
    try {
      // Calls EvaluateLine directly, since the type and the message are compared separately here.
      const std::string result = EvaluateLine(engine_, row.line, {}, ",");
      // Without this a line that raises nothing would pass unnoticed.
      ADD_FAILURE() << row.line << " gave " << result;
    } catch (const Exception& e) {
      // typeid on the caught reference gives the type actually thrown, so a row with plain
      // Exception does not accept a class derived from it.
      EXPECT_EQ(std::type_index(typeid(e)), row.type) << row.line << ": " << e.what();
      EXPECT_EQ(e.what(), row.message) << row.line;
    }
  }
}

TEST_F(EvaluateLineTest, PanelFieldsFeedTheVariables) {
  FormState form;
  // The fields feed a, c, y, z, m and n in this order, each in another notation that StrToInt
  // takes; "$10" and "x10" are both 16.
  form.fields = {"6", "$10", " -3", "0x7FFFFFFF", "x10", "-2147483648"};
  EXPECT_EQ(Evaluate("a", form), "=6");
  EXPECT_EQ(Evaluate("c", form), "=16");
  EXPECT_EQ(Evaluate("y", form), "=-3");
  EXPECT_EQ(Evaluate("z", form), "=2147483647");
  EXPECT_EQ(Evaluate("m", form), "=16");
  EXPECT_EQ(Evaluate("n", form), "=-2147483648");
  EXPECT_EQ(Evaluate("j", form), "=0");
  // Any bad field fails every line, also one that uses no variable.
  for (const char* bad : {"", "1.5", "abc", "2147483648", "1 ", "+", "$"}) {
    // A new form for each text, so that the field set next is the only bad one.
    FormState broken;
    broken.fields[3] = bad;
    try {
      EvaluateLine(engine_, "1+1", broken, ",");
      ADD_FAILURE() << '"' << bad << '"';
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.what(), texts::NotAnInteger(bad, texts::kJapanese));
    }
  }
}

TEST(ThousandsSeparatorTest, ComesInUtf8WhateverTheLocaleCharset) {
  // Each row gives a separator as the locale's bytes, the name of its charset and the UTF-8
  // expected. The same no-break space is 0xA0 in one charset and 0x9A in another, so the bytes
  // mean nothing without the name. An empty separator and an unknown or empty charset name fall
  // back to a comma.
  const struct {
    const char* bytes;
    const char* charset;
    const char* utf8;
  } rows[] = {
      {"\xA0", "ISO-8859-1", "\u00A0"},  // fr_FR.ISO-8859-1
      {"\xA0", "CP1252", "\u00A0"},
      {"\x9A", "KOI8-R", "\u00A0"},
      {"\u202F", "UTF-8", "\u202F"},     // fr_FR.UTF-8
      {"\xA1\xA4", "EUC-JP", "\uFF0C"},  // a full-width comma
      {".", "ISO-8859-1", "."},
      {"'", "UTF-8", "'"},
      {"", "UTF-8", ","},  // the C locale has none
      {"\xA0", "NO-SUCH-CHARSET", ","},
      {"\xA0", "", ","},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(SeparatorToUtf8(row.bytes, row.charset), row.utf8) << row.charset;
  }
}

TEST(StrToIntTest, AcceptanceRules) {
  // Leading zeros do not make a number octal, and eight hexadecimal digits are taken as a bit
  // pattern, so "$80000000" is the smallest value.
  const std::pair<const char*, std::int32_t> accepted[] = {
      {"0", 0},
      {"  42", 42},
      {"+7", 7},
      {"-7", -7},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"$FF", 255},
      {"xff", 255},
      {"X1f", 31},
      {"0x10", 16},
      {"0X10", 16},
      {"-$10", -16},
      {"$FFFFFFFF", -1},
      {"$80000000", INT32_MIN},
  };
  for (const auto& [text, value] : accepted) EXPECT_EQ(StrToInt(text), value) << text;
  // Only spaces may lead, so a tab fails, and a blank behind the digits fails as well. 2147483648
  // is one too many without a minus sign.
  for (const char* text : {"", " ", "-", "+-1", "1 ", "1.0", "1e3", "2147483648", "-2147483649",
                           "$", "0x", "$100000000", "0xG", "\t1", "1,000"}) {
    EXPECT_THROW(StrToInt(text), EConvertError) << '"' << text << '"';
  }
}

// Enter on a line of megabytes with more numbers than the engine has slots: the line the pad
// holds is the only copy there is room for, and the engine's message still comes.
TEST_F(EvaluateLineTest, ALineWithTooManyNumbersIsRefusedWithinTheMemoryOfOneLine) {
  if (testing::kSanitized) GTEST_SKIP() << "the address space cannot be limited";
  // Grows to just over 64 MiB, which makes more than 33 million numbers.
  std::string line = "1";
  while (line.size() < (std::size_t{64} << 20)) line += "+1";
  // The block runs in a child process, so the limit does not reach the other tests. It leaves room
  // for a quarter of the line, about 16 MiB, and a second copy of the line would not fit. The exit
  // code is the only result that comes back: 0 when type and message both match. _Exit leaves at
  // once, without running destructors or exit handlers.
  EXPECT_EXIT(
      {
        testing::LimitAddressSpaceGrowth(line.size() / 4);
        std::_Exit(Evaluate(line) == std::string("error ") + typeid(ETooLongExpression).name() +
                                         ": " + texts::TooLongExpression(texts::kJapanese)
                       ? 0
                       : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace sumlet
