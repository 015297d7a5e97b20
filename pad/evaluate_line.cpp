#include "pad/evaluate_line.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "base/text_code_page.h"
#include "base/texts.h"
#include "pad/pad_texts.h"
#include "pad/str_to_int.h"
#include "pad/typed_text.h"

namespace sumlet {
namespace {

bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void AppendInt64(std::string& text, std::int64_t n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  text.append(digits, end);
}

// Whether RewriteLiterals has a "0x" or "0b" to rewrite: one look at each "0".
bool HasPrefixedLiteral(const std::string& line) {
  for (std::size_t at = line.find('0'); at != std::string::npos && at + 1 < line.size();
       at = line.find('0', at + 1)) {
    if (line[at + 1] == 'x' || line[at + 1] == 'b') return true;
  }
  return false;
}

// Beyond 2^53 not every integer is a double; only there can the check say anything.
constexpr std::int64_t kExactIntegers = std::int64_t{1} << 53;

// The longest fixed text: a sign, the integer digits of the largest long double, the point
// and the decimals.
constexpr std::size_t kLongestFixed =
    1 + (std::numeric_limits<long double>::max_exponent10 + 1) + 1 + kMaxDecimals;

template <class Float>
void AppendFixed(std::string& out, Float value, int decimals) {
  if (decimals < 0 || decimals > kMaxDecimals) {
    throw std::out_of_range("FixedPoint: " + std::to_string(decimals) +
                            " digits after the point, not 0 to " + std::to_string(kMaxDecimals));
  }
  std::array<char, kLongestFixed> digits;
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                          std::chars_format::fixed, decimals);
  if (error != std::errc()) throw std::length_error("FixedPoint: the text does not fit");
  out.append(digits.data(), end);
}

template <class Float>
std::string FixedText(Float value, int decimals) {
  std::string text;
  AppendFixed(text, value, decimals);
  return text;
}

}  // namespace

std::string SeparatorToUtf8(const std::string& bytes, const std::string& charset) {
  if (bytes.empty()) return ",";
  const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return bytes;
  const TextCodePage codePage = TextCodePage::Open(charset, nullptr);
  // A charset that cannot be read would print replacement characters.
  if (codePage.Name() != charset) return ",";
  return codePage.Decode(bytes);
}

const std::string& LocaleThousandsSeparator() {
  static const std::string separator = [] {
    locale_t locale = newlocale(LC_NUMERIC_MASK, "", locale_t{});
    if (locale == locale_t{}) return std::string(",");
    const std::string bytes = nl_langinfo_l(THOUSEP, locale);
    // The separator is in the charset of the numeric locale (0xA0 in fr_FR.ISO-8859-1),
    // which is that locale's own character type, whatever LC_CTYPE names.
    const std::string name = nl_langinfo_l(NL_LOCALE_NAME(LC_NUMERIC), locale);
    std::string charset;
    if (const locale_t both = newlocale(LC_CTYPE_MASK, name.c_str(), locale)) {
      locale = both;
      charset = nl_langinfo_l(CODESET, locale);
    }
    freelocale(locale);
    return SeparatorToUtf8(bytes, charset);
  }();
  return separator;
}

std::string FixedPoint(double value, int decimals) {
  return FixedText(value, decimals);
}

std::string FixedPoint(long double value, int decimals) {
  return FixedText(value, decimals);
}

std::string RewriteLiterals(const std::string& line) {
  std::string prepared;
  prepared.reserve(line.size() + 8);
  const std::size_t size = line.size();
  std::size_t i = 0;
  while (i < size) {
    if (line[i] == '0' && i + 1 < size && line[i + 1] == 'x') {
      std::size_t end = i + 2;
      while (end < size && (IsAsciiDigit(line[end]) || IsAsciiLetter(line[end]))) ++end;
      AppendInt64(prepared, HexLiteralToInt64(line.substr(i, end - i)));
      if (end == size) break;
      prepared += line[end];  // the byte that ended the run is taken as it is
      i = end + 1;
    } else if (line[i] == '0' && i + 1 < size && line[i + 1] == 'b') {
      std::size_t end = i + 2;
      std::uint64_t value = 0;  // only the last 64 digits count
      while (end < size && (line[end] == '0' || line[end] == '1')) {
        value = value << 1 | static_cast<std::uint64_t>(line[end] - '0');
        ++end;
      }
      if (end < size && line[end] >= '2' && line[end] <= '9') throw Exception("Abnormal strings");
      AppendInt64(prepared, static_cast<std::int64_t>(value));
      if (end == size) break;
      prepared += line[end];
      i = end + 1;
    } else {
      prepared += line[i++];
    }
  }
  return prepared;
}

PanelValues ReadPanelValues(const FormState& form) {
  // A field typed with an input method ("１０") is read as its keys.
  if (HasTypedForms(form)) return ReadPanelValues(TypedAsAscii(form));
  PanelValues values;
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = StrToInt(form.fields[i]);
  return values;
}

double EvaluateLineValue(TMathsParser& engine, const std::string& line, const FormState& form) {
  return EvaluateLineValue(engine, line, ReadPanelValues(form));
}

double EvaluateLineValue(TMathsParser& engine, const std::string& line, const PanelValues& values) {
  // What an input method typed ("１＋２") is read as its keys; ASCII goes on as it is.
  if (HasTypedForms(line)) return EvaluateLineValue(engine, TypedAsAscii(line), values);
  for (std::size_t i = 0; i < values.size(); ++i)
    engine.SetVariable(static_cast<int>(i) + 1, values[i]);
  // Most lines have no literal to rewrite, and a line of megabytes need not be copied then.
  if (HasPrefixedLiteral(line)) {
    engine.SetExpression(RewriteLiterals(line));
  } else {
    engine.SetExpression(line);
  }
  return engine.GetDoubleValue();
}

std::string EvaluateLine(TMathsParser& engine, const std::string& line, const FormState& form,
                         const std::string& thousandsSeparator) {
  return EvaluateLine(engine, line, form, ReadPanelValues(form), thousandsSeparator);
}

std::string EvaluateLine(TMathsParser& engine, const std::string& line, const FormState& form,
                         const PanelValues& values, const std::string& thousandsSeparator) {
  std::string result;
  AppendResultLine(result, engine, line, form, values, thousandsSeparator);
  return result;
}

void AppendResultLine(std::string& out, TMathsParser& engine, const std::string& line,
                      const FormState& form, const PanelValues& values,
                      const std::string& thousandsSeparator) {
  const double v = EvaluateLineValue(engine, line, values);
  if (!(v >= -0x1p63 && v < 0x1p63))
    throw EInvalidOp(texts::Toolkit(texts::ToolkitText::kInvalidOp));
  const auto n = static_cast<std::int64_t>(v);
  if (static_cast<double>(n) != v) {
    out += "= ";
    AppendFixed(out, v, form.decimals);
    return;
  }

  if (n > kExactIntegers || n < -kExactIntegers) {
    // n - 1 of the smallest integer would wrap round to the largest; its magnitude is far
    // beyond what a double holds to the last digit anyway.
    if (n == INT64_MIN) {
      out += PadMessage(PadText::kPrecisionOverflow);
      return;
    }
    std::string previous;
    AppendInt64(previous, n - 1);
    engine.SetExpression(previous);
    if (engine.GetDoubleValue() == v) {
      out += PadMessage(PadText::kPrecisionOverflow);
      return;
    }
  }

  out += '=';
  bool written = false;
  if (form.dec) {
    if (form.sepa) {
      out += Grouped(n, thousandsSeparator);
    } else {
      AppendInt64(out, n);
    }
    written = true;
  }
  if (form.hex) {
    out += written ? "(0x" : "0x";
    out += Hex(n);
    if (written) out += ')';
    written = true;
  }
  if (form.bin) {
    out += written ? "(0b" : "0b";
    out += Bin(n);
    if (written) out += ')';
  }
}

std::string Dec(std::int64_t n) {
  std::string text;
  AppendInt64(text, n);
  return text;
}

std::string Grouped(std::int64_t n, const std::string& separator) {
  const std::uint64_t magnitude =
      n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
  const int count = static_cast<int>(end - digits);
  std::string text = n < 0 ? "-" : "";
  for (int i = 0; i < count; ++i) {
    if (i > 0 && (count - i) % 3 == 0) text += separator;
    text += digits[i];
  }
  return text;
}

std::string Hex(std::int64_t n) {
  char digits[20];
  const auto end =
      std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(n), 16).ptr;
  std::string text(digits, end);
  for (char& c : text) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string Bin(std::int64_t n) {
  static const char* const kNibbles[16] = {"0000", "0001", "0010", "0011", "0100", "0101",
                                           "0110", "0111", "1000", "1001", "1010", "1011",
                                           "1100", "1101", "1110", "1111"};
  std::string text;
  for (char digit : Hex(n)) text += kNibbles[digit <= '9' ? digit - '0' : digit - 'A' + 10];
  return text;
}

}  // namespace sumlet
