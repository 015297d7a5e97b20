// EvaluateLine on arbitrary lines under every combination of the toolbar toggles, sometimes
// with a panel field's text taken from the input. Only the calculator's own errors may come
// out, and a result line must have the shape the pad writes.
//
// Input: the first byte holds the toggles (bit 0 dec, 1 hex, 2 bin, 3 sepa); with bit 4 set
// the rest is "FIELD\nLINE" and bits 5-7 choose the field (modulo 6) and the separator.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/texts.h"
#include "engine/maths_parser.h"
#include "fuzz/fuzz_support.h"
#include "pad/evaluate_line.h"
#include "pad/form_state.h"
#include "pad/pad_engine.h"
#include "pad/pad_texts.h"

namespace {

using sumlet::FormState;

using sumlet::fuzz::Require;

// An integer result with dec and hex down and no separator: both parts name one number.
void CheckDecimalMatchesHex(std::string_view result) {
  const std::size_t open = result.find("(0x");
  Require(open != std::string_view::npos);
  const std::size_t close = result.find(')', open);
  Require(close != std::string_view::npos);
  std::int64_t decimal = 0;
  const auto dec = std::from_chars(result.data() + 1, result.data() + open, decimal);
  Require(dec.ec == std::errc() && dec.ptr == result.data() + open);
  std::uint64_t bits = 0;
  const char* hexEnd = result.data() + close;
  const auto hex = std::from_chars(result.data() + open + 3, hexEnd, bits, 16);
  Require(hex.ec == std::errc() && hex.ptr == hexEnd);
  Require(static_cast<std::uint64_t>(decimal) == bits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  FormState form;
  form.dec = flags & 1u;
  form.hex = flags & 2u;
  form.bin = flags & 4u;
  form.sepa = flags & 8u;
  if (flags & 16u) {
    const std::size_t newline = rest.find('\n');
    if (newline == std::string_view::npos) return 0;
    form.fields[(flags >> 5) % 6] = std::string(rest.substr(0, newline));
    rest.remove_prefix(newline + 1);
  }
  static const char* const kSeparators[] = {",", ".", "\xE2\x80\xAF"};  // U+202F as well
  const std::string separator = kSeparators[(flags >> 5) % 3];

  // One engine for every input, as the calculator has; its inputs are all set anew here.
  static sumlet::TMathsParser engine;
  sumlet::SetUpPadEngine(engine, sumlet::texts::kJapanese);
  engine.SetV7(-3);
  try {
    const std::string result = sumlet::EvaluateLine(engine, std::string(rest), form, separator);
    if (result == sumlet::PadMessage(sumlet::PadText::kPrecisionOverflow)) return 0;
    Require(!result.empty() && result[0] == '=');
    if (result.starts_with("= ")) return 0;  // a fraction
    if (form.dec && form.hex && !form.sepa) CheckDecimalMatchesHex(result);
    if (!form.dec && !form.hex && !form.bin) Require(result == "=");
  } catch (const sumlet::Exception&) {
    // What the pad writes or reports for a line that fails.
  }
  return 0;
}
