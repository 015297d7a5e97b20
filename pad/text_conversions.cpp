/*
 * Turns selected bytes into a result line that starts with "=", as hex codes, as characters or as
 * inverted hex digits. The converters only compute: they return nullopt when there is no line to
 * write. WriteBelowSelection takes the selection from the pad, runs one of them and inserts what
 * it gives.
 */
#include "pad/text_conversions.h"

#include "base/errors.h"
#include "base/texts.h"
#include "pad/str_to_int.h"

namespace sumlet {
namespace {

constexpr char kUpperDigits[] = "0123456789ABCDEF";

}  // namespace

std::optional<std::string> CharactersToCodes(const std::string& bytes) {
  if (bytes.empty()) return std::nullopt;
  std::string line = "=";
  line.reserve(1 + 2 * bytes.size());
  for (const char c : bytes) {
    // Where char is signed, 0x82 would be negative and index before the table. As unsigned it
    // splits into 8 and 2, giving "82".
    const auto byte = static_cast<unsigned char>(c);
    line += kUpperDigits[byte >> 4];
    line += kUpperDigits[byte & 0x0F];
  }
  return line;
}

std::optional<std::string> CodesToCharacters(const std::string& bytes,
                                             const TextCodePage& codePage) {
  // The length is checked before any digit, so an odd selection never raises an error, and i + 1
  // below stays within the string.
  if (bytes.empty() || bytes.size() % 2 != 0) return std::nullopt;
  std::string line = "=";
  line.reserve(1 + bytes.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const int high = HexDigitValue(bytes[i]);
    const int low = HexDigitValue(bytes[i + 1]);
    if (high < 0 || low < 0) {
      // The message is shown as text, so the pair is decoded from the code page.
      throw EConvertError(texts::NotAnInteger("0x" + codePage.Decode(bytes.substr(i, 2))));
    }
    // For "4a" this is 4 * 16 + 10 = 74, the letter J.
    line += static_cast<char>(high * 16 + low);
  }
  return line;
}

std::optional<std::string> InvertHexDigits(const std::string& bytes) {
  if (bytes.empty()) return std::nullopt;
  // A selection without any usable digit still gives a line, the "=" alone.
  std::string line = "=";
  for (const char c : bytes) {
    // Upper case only: lower-case digits and every other byte leave no trace.
    const int value = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    // "A" has the value 10 and becomes 15 - 10 = 5.
    if (value >= 0) line += kUpperDigits[15 - value];
  }
  return line;
}

void WriteBelowSelection(
    Pad& pad, const std::function<std::optional<std::string>(const std::string&)>& convert) {
  const std::string selection = pad.SelectedText();
  if (selection.empty()) return;
  // Tests whether there is a line, not its content, so a lone "=" is written too.
  if (const std::optional<std::string> line = convert(selection)) {
    PadInsertBelowCaret(pad, *line);
  }
}

}  // namespace sumlet
