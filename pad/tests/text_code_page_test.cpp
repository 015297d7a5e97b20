/*
 * Checks how a code page is chosen by name or by locale, and how text passes through it in both
 * directions. The conversion tests run tables through openQuietly, which also fails on an
 * unexpected error report. Unconvertible input is tested separately for each direction, because
 * encoding marks it with "?" and decoding with U+FFFD. The locale test changes environment
 * variables, and EnvironmentGuard restores them so that later tests see the original ones.
 */
#include "pad/text_code_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "pad/pad_services.h"

namespace sumlet {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

// Keeps each message in order, so a test can check both the wording and how often it was reported.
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
  void set(const std::string& name, const char* value) {
    const char* old = std::getenv(name.c_str());
    // The old value is copied before the variable changes, because setenv may invalidate the
    // pointer that getenv returned. An unset variable is stored as nullopt, which keeps it apart
    // from one set to an empty string.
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

// For names that must be accepted. The report object ends with this function, which works because
// the page keeps only its name.
TextCodePage openQuietly(const std::string& name) {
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
  // The literal for "ア1" is split because a hexadecimal escape takes every hex digit that follows:
  // "\x411" would be one escape.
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
    const TextCodePage page = openQuietly(c.codePage);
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
  // Encode skips a well-formed character whole, so the four bytes of an emoji give one "?". Bytes
  // that form no character are skipped singly, so the two bytes of a cut-off character give two.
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
    EXPECT_EQ(openQuietly(c.codePage).Encode(c.utf8), c.bytes) << c.codePage << " " << c.utf8;
  }
}

TEST(TextCodePageTest, DecodeNeverYieldsInvalidTextOrNul) {
  struct Case {
    const char* codePage;
    std::string bytes;
    std::string utf8;
  };
  const std::string r = kReplacement;
  // Decode replaces one byte at a time, so the three bytes of a surrogate give three marks.
  // Strings with a NUL are built with an explicit length, since a plain literal would end there,
  // and "1\0" is split from "2" so that the escape does not become "\02".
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
    EXPECT_EQ(openQuietly(c.codePage).Decode(c.bytes), c.utf8) << c.codePage;
  }
}

TEST(TextCodePageTest, UnknownNameIsReportedOnceAndFallsBackToUtf8) {
  RecordingReport report;
  const TextCodePage page = TextCodePage::Open("NO-SUCH-CHARSET", &report);
  // An ASSERT, because the next line reads the first entry.
  ASSERT_EQ(report.shown_.size(), 1u);
  EXPECT_EQ(report.shown_[0], "コードページ 'NO-SUCH-CHARSET' は使えません。UTF-8 を使います。");
  EXPECT_EQ(page.Name(), "UTF-8");
  // Shows that the fallback page really converts, beyond carrying the name.
  EXPECT_EQ(page.Encode("あ"), "\xE3\x81\x82");

  // Without a report object the fallback is the same, only silent.
  EXPECT_EQ(TextCodePage::Open("NO-SUCH-CHARSET", nullptr).Name(), "UTF-8");
}

TEST(TextCodePageTest, LocaleCharsetFollowsTheEnvironmentAndAvoidsAscii) {
  // "C" and "POSIX" name plain ASCII, the unknown locale cannot be created, and nullptr leaves no
  // variable set; each path must end in UTF-8.
  const char* const settings[] = {"C.UTF-8", "C", "POSIX", "xx_NOWHERE.nothing", nullptr};
  for (const char* setting : settings) {
    // Made anew in each round, so the variables are restored before the next setting is applied.
    EnvironmentGuard environment;
    environment.set("LC_ALL", setting);
    // LC_ALL outranks these two, but in the unset round they would otherwise decide the locale.
    environment.set("LC_CTYPE", nullptr);
    environment.set("LANG", nullptr);
    EXPECT_EQ(TextCodePage::LocaleCharset(), "UTF-8") << (setting ? setting : "(unset)");
    EXPECT_EQ(openQuietly("").Name(), "UTF-8") << (setting ? setting : "(unset)");
  }
}

}  // namespace
}  // namespace sumlet
