/*
 * Checks conversion between UTF-8 text and named code pages in two forms: a lossy one that puts a
 * mark where something cannot be converted, and an exact one that carries awkward bytes as escapes
 * so that they can be written back. Most tests walk a table of rows and open the page through a
 * helper that also expects no error report. Messages are expected in Japanese, which the included
 * language header sets before the tests run, except where a test switches language itself.
 */
#include "base/text_code_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/error_report.h"
#include "base/tests/program_language.h"

namespace sumlet {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

class RecordingReport : public ErrorReport {
 public:
  void ShowError(const std::string& text) override { shown_.push_back(text); }
  std::vector<std::string> shown_;
};

// Sets or unsets environment variables for one test and puts them back afterwards.
class EnvironmentGuard {
 public:
  ~EnvironmentGuard() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  void Set(const std::string& name, const char* value) {
    const char* old = std::getenv(name.c_str());
    // The old value is copied before the change, since getenv's pointer need not survive it;
    // nullopt records a variable that was unset, which is not the same as an empty one.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      setenv(name.c_str(), value, 1);
    } else {
      unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The report can be local because Open uses it only during the call. A report fails the test but
// the page is still returned, so the other checks run too.
TextCodePage OpenQuietly(const std::string& name) {
  RecordingReport report;
  TextCodePage page = TextCodePage::Open(name, &report);
  EXPECT_TRUE(report.shown_.empty()) << name;
  return page;
}

TEST(TextCodePageTest, EncodesAndDecodesKnownCodePages) {
  struct Case {
    const char* codePage;
    std::string utf8;
    std::string bytes;
  };
  // Each row is checked in both directions, so its text and bytes must map to each other one to
  // one. The literal before "1" is split because a hex escape swallows any hex digit that follows
  // it.
  const Case cases[] = {
      {"Shift_JIS", "あ", "\x82\xA0"},
      {"Shift_JIS", "ア1",
       "\x83\x41"
       "1"},
      {"Shift_JIS", "ｱ", "\xB1"},  // half-width katakana: a single byte of 0x80 and above
      {"UTF-8", "あ", "\xE3\x81\x82"},
      {"UTF-8", "1\r\n1", "1\r\n1"},
  };
  for (const auto& c : cases) {
    const TextCodePage page = OpenQuietly(c.codePage);
    EXPECT_EQ(page.Encode(c.utf8), c.bytes) << c.codePage << " " << c.utf8;
    EXPECT_EQ(page.Decode(c.bytes), c.utf8) << c.codePage << " " << c.utf8;
  }
}

TEST(TextCodePageTest, EncodeMarksWhatTheCodePageCannotHold) {
  struct Case {
    const char* codePage;
    std::string utf8;
    std::string bytes;
  };
  // The UTF-8 rows go through Encode's own byte check and the Shift_JIS rows through iconv, so
  // both branches are held to the same marks.
  const Case cases[] = {
      // A four-byte character is skipped whole, and the text after it survives.
      {"Shift_JIS", "a😀b", "a?b"},
      {"Shift_JIS", "😀😀", "??"},
      {"Shift_JIS",
       "\xFF"
       "あ",
       "?\x82\xA0"},  // a byte that is not UTF-8
      {"UTF-8", "a\x80z", "a?z"},
      {"UTF-8", "\xE3\x81", "??"},  // a truncated character: each byte marked
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OpenQuietly(c.codePage).Encode(c.utf8), c.bytes) << c.codePage << " " << c.utf8;
  }
}

TEST(TextCodePageTest, DecodeNeverYieldsInvalidTextOrNul) {
  struct Case {
    const char* codePage;
    std::string bytes;
    std::string utf8;
  };
  // A std::string, because two character pointers cannot be joined with +.
  const std::string r = kReplacement;
  // Decode sends even UTF-8 through iconv, marks the byte that stopped it and goes on one byte
  // later. NUL converts without an error, so it is replaced in a second pass over the decoded
  // text.
  const Case cases[] = {
      {"Shift_JIS", "\x82", r},  // a lead byte with nothing after it
      {"Shift_JIS", "\x82\xA0\x82", "あ" + r},
      {"Shift_JIS", std::string(1, '\0'), r},
      {"UTF-8", "\xFF", r},
      {"UTF-8", "a\xC3(b", "a" + r + "(b"},  // decoding resumes at the byte after the bad one
      {"UTF-8", "\xE3\x81", r + r},
      {"UTF-8",
       std::string("1\0"
                   "2",
                   3),
       "1" + r + "2"},
      {"UTF-8", "\xED\xA0\x80", r + r + r},  // an encoded surrogate is not text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OpenQuietly(c.codePage).Decode(c.bytes), c.utf8) << c.codePage;
  }
}

using namespace std::string_literals;

// The escape is the character U+10FF00 plus the byte. For 0xE9 the top two bits give 0xBC + 3 and
// the low six give 0x80 + 0x29, so the result is F4 8F BF A9.
std::string Escape(unsigned char byte) {
  return TextCodePage::ByteEscape(byte);
}

TEST(TextCodePageTest, ByteEscapesAreWrittenAsTheirBytes) {
  struct Case {
    const char* codePage;
    std::string utf8;
    std::string bytes;
  };
  // The s suffix keeps a NUL inside the literal. In the ISO-2022-JP row ESC $ B enters two-byte
  // mode, the next two bytes are あ, the lone ! is the escaped byte, $$ is い and ESC ( B leaves the
  // mode; restarting the converter after the escape would put extra shifts in the middle.
  const Case cases[] = {
      {"UTF-8", "caf" + Escape(0xE9), "caf\xE9"},
      {"UTF-8", Escape(0x00) + "x" + Escape(0xFF), "\0x\xFF"s},
      {"Shift_JIS", "あ" + Escape(0x82), "\x82\xA0\x82"},
      // The shift state goes on across the escaped byte.
      {"ISO-2022-JP", "あ" + Escape(0x21) + "い", "\x1B$B$\x22!$$\x1B(B"},
      {"UTF-16LE", "A" + Escape(0x42), "A\0B"s},
  };
  for (const auto& c : cases) {
    const TextCodePage page = OpenQuietly(c.codePage);
    EXPECT_EQ(page.Encode(c.utf8), c.bytes) << c.codePage;
    EXPECT_EQ(page.EncodeExactly(c.utf8), c.bytes) << c.codePage;
  }
  EXPECT_EQ(Escape(0x00), "\xF4\x8F\xBC\x80");  // U+10FF00
  EXPECT_EQ(Escape(0xFF), "\xF4\x8F\xBF\xBF");  // U+10FFFF
  // Where Encode would write "?", the exact form gives no result at all, so a loss cannot go
  // unnoticed.
  EXPECT_EQ(OpenQuietly("Shift_JIS").EncodeExactly("a😀"), std::nullopt);
}

TEST(TextCodePageTest, DecodeExactlyEscapesWhatWouldNotComeBack) {
  struct Case {
    const char* codePage;
    std::string bytes;
    std::string text;
  };
  // A character that the pad cannot hold, such as U+2028, is encoded back and its bytes E2 80 A8
  // are escaped one by one. In the CP932 row 87 90 also decodes to ≒, which is written as 81 E0,
  // so the whole-text attempt does not match and the decoding by character escapes just that pair.
  const Case cases[] = {
      {"UTF-8", "caf\xE9", "caf" + Escape(0xE9)},                   // Latin-1
      {"UTF-8", "\x82\xA0=3", Escape(0x82) + Escape(0xA0) + "=3"},  // Shift_JIS
      {"UTF-8",
       "1\0"
       "2"s,
       "1" + Escape(0x00) + "2"},
      {"UTF-8", "\xE3\x81", Escape(0xE3) + Escape(0x81)},
      {"UTF-8", "a\xE2\x80\xA8z", "a" + Escape(0xE2) + Escape(0x80) + Escape(0xA8) + "z"},
      // A character of the Escape range itself is carried as its four bytes.
      {"UTF-8", "\xF4\x8F\xBC\x80", Escape(0xF4) + Escape(0x8F) + Escape(0xBC) + Escape(0x80)},
      {"Shift_JIS", "\x82\xA0\x82", "あ" + Escape(0x82)},
      {"ISO-8859-1", "caf\xE9\xA0", "café\u00A0"},
      // Two codes for one character: the one that would be written differently is escaped.
      {"CP932", "\x87\x90\x81\xE0", Escape(0x87) + Escape(0x90) + "≒"},
      {"UTF-8", "\xFC\xB2\xB2\xB2\xB2\xAA!",  // an old six-byte form beyond U+10FFFF
       Escape(0xFC) + Escape(0xB2) + Escape(0xB2) + Escape(0xB2) + Escape(0xB2) + Escape(0xAA) +
           "!"},
      {"UTF-16LE", "A\0\0\xD8"s, "A" + Escape(0x00) + Escape(0xD8)},  // a lone surrogate half
      {"UTF-16",
       "\xFF\xFE"
       "A\0"s,
       "A"},
      {"ISO-2022-JP", "\x1B$B$\x22\x1B(B\r\n", "あ\r\n"},
  };
  for (const auto& c : cases) {
    const TextCodePage page = OpenQuietly(c.codePage);
    const TextCodePage::Exact decoded = page.DecodeExactly(c.bytes);
    EXPECT_EQ(decoded.text, c.text) << c.codePage << " " << ::testing::PrintToString(c.bytes);
    EXPECT_TRUE(decoded.exact) << c.codePage << " " << ::testing::PrintToString(c.bytes);
    // This round trip is what `exact` promises; the right text alone would not show that the same
    // bytes come back.
    EXPECT_EQ(page.EncodeExactly(decoded.text), c.bytes) << c.codePage;
  }
}

TEST(TextCodePageTest, BytesThatNoEscapeCanCarryAreOnlyToBeRead) {
  struct Case {
    const char* codePage;
    std::string bytes;
    std::string text;  // readable all the same
  };
  // These pages fail the Stateless probe, so no decoding by character is tried: "AA" in UTF-16
  // takes six bytes with its one mark, while "A" written twice takes eight. The whole-text
  // decoding is returned instead, with `exact` false.
  const Case cases[] = {
      {"UTF-16", "A\0"s, "A"},                     // no byte-order mark, which is always written
      {"UTF-16", "\xFE\xFF\0A"s, "A"},             // big-endian, written little-endian
      {"ISO-2022-JP", "\x1B$@$\x22\x1B(B", "あ"},  // an older shift, read but never written
  };
  for (const auto& c : cases) {
    const TextCodePage::Exact decoded = OpenQuietly(c.codePage).DecodeExactly(c.bytes);
    EXPECT_FALSE(decoded.exact) << c.codePage << " " << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(decoded.text, c.text) << c.codePage << " " << ::testing::PrintToString(c.bytes);
  }
}

TEST(TextCodePageTest, DecodeExactlyGivesAnyBytesBack) {
  // Every byte value, and every pair of a byte of 0x80 and above with any other.
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  for (int lead = 0x80; lead < 0x100; ++lead) {
    // Steps of 7 give 37 second bytes from 0x00 to 0xFC, enough to mix complete and broken pairs.
    // With the first 256 bytes that makes 9728, a multiple of four, so UTF-16 and UTF-32 units are
    // not cut short at the end.
    for (int trail = 0; trail < 0x100; trail += 7) {
      bytes += static_cast<char>(lead);
      bytes += static_cast<char>(trail);
    }
  }
  for (const char* name :
       {"UTF-8", "Shift_JIS", "CP932", "EUC-JP", "ISO-8859-1", "UTF-16LE", "UTF-32BE", "GB18030"}) {
    const TextCodePage page = OpenQuietly(name);
    const TextCodePage::Exact decoded = page.DecodeExactly(bytes);
    EXPECT_TRUE(decoded.exact) << name;
    EXPECT_EQ(page.EncodeExactly(decoded.text), bytes) << name;
    // The input holds zero bytes, so they must have become escapes or parts of wider characters.
    EXPECT_EQ(decoded.text.find('\0'), std::string::npos) << name;
  }
}

TEST(TextCodePageTest, UnknownNameIsReportedOnceAndFallsBackToUtf8) {
  RecordingReport report;
  const TextCodePage page = TextCodePage::Open("NO-SUCH-CHARSET", &report);
  // An assertion, because the next line reads the first message and must not run without one.
  ASSERT_EQ(report.shown_.size(), 1u);
  EXPECT_EQ(report.shown_[0], "コードページ 'NO-SUCH-CHARSET' は使えません。UTF-8 を使います。");
  EXPECT_EQ(page.Name(), "UTF-8");
  EXPECT_EQ(page.Encode("あ"), "\xE3\x81\x82");

  // A null report is allowed: the fallback is the same, only silent.
  EXPECT_EQ(TextCodePage::Open("NO-SUCH-CHARSET", nullptr).Name(), "UTF-8");
}

TEST(TextCodePageTest, UnknownNameIsReportedInEveryLanguage) {
  for (std::size_t language = 0; language < texts::kLanguageCount; ++language) {
    testing::ProgramLanguageScope scope(static_cast<int>(language));
    RecordingReport report;
    TextCodePage::Open("NO-SUCH-CHARSET", &report);
    ASSERT_EQ(report.shown_.size(), 1u) << language;
    // Only the quoted name is looked for, since the wording around it changes with the language.
    EXPECT_NE(report.shown_[0].find("'NO-SUCH-CHARSET'"), std::string::npos)
        << language << ": " << report.shown_[0];
  }
}

TEST(TextCodePageTest, LocaleCharsetFollowsTheEnvironmentAndAvoidsAscii) {
  const char* const settings[] = {"C.UTF-8", "C", "POSIX", "xx_NOWHERE.nothing", nullptr};
  for (const char* setting : settings) {
    // Made anew in each round, so the variables are back to their earlier values before the next
    // setting is tried.
    EnvironmentGuard environment;
    environment.Set("LC_ALL", setting);
    // LC_ALL outranks LC_CTYPE, which outranks LANG. With the lower two unset, the setting alone
    // decides, and with LC_ALL unset as well the C locale applies.
    environment.Set("LC_CTYPE", nullptr);
    environment.Set("LANG", nullptr);
    // UTF-8 is reached by different ways: "C" and "POSIX" name plain ASCII, which is replaced, and
    // for an unknown locale newlocale fails. The empty name below takes the same charset once
    // iconv is found to know it.
    EXPECT_EQ(TextCodePage::LocaleCharset(), "UTF-8") << (setting ? setting : "(unset)");
    EXPECT_EQ(OpenQuietly("").Name(), "UTF-8") << (setting ? setting : "(unset)");
  }
}

}  // namespace
}  // namespace sumlet
