#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/maths_parser.h"
#include "pad/form_state.h"

namespace sumlet {

// The thousands separator of the user's numeric locale, in UTF-8 whatever the locale's
// charset; "," where it gives none.
const std::string& LocaleThousandsSeparator();

// A separator as a locale stores it, `bytes` in `charset`, in UTF-8; "," for none, or for
// bytes in a charset that cannot be converted.
std::string SeparatorToUtf8(const std::string& bytes, const std::string& charset);

// The panel fields as the values of V1 ... V6; raises what StrToInt raises for the first field
// that is no integer.
using PanelValues = std::array<double, 6>;
PanelValues ReadPanelValues(const FormState& form);

// Loads the panel fields into V1 ... V6, rewrites "0x" and "0b" literals and evaluates the
// line on the engine; returns the engine's value. Raises what the steps raise.
double EvaluateLineValue(TMathsParser& engine, const std::string& line, const FormState& form);
// The same with the fields read before, for a caller whose fields never change.
double EvaluateLineValue(TMathsParser& engine, const std::string& line, const PanelValues& values);

// The result line of a pad line: "=3", "=255(0xFF)", "= 0.500000" (form.decimals after the
// point), or, when the integer has more digits than a double holds,
// PadText::kPrecisionOverflow ("有効桁数オーバー").
std::string EvaluateLine(TMathsParser& engine, const std::string& line, const FormState& form,
                         const std::string& thousandsSeparator = LocaleThousandsSeparator());
// The same with the fields read before; the rest of `form` decides the line's shape.
std::string EvaluateLine(TMathsParser& engine, const std::string& line, const FormState& form,
                         const PanelValues& values, const std::string& thousandsSeparator);
// The same written at the end of `out`, for a caller that writes many lines.
void AppendResultLine(std::string& out, TMathsParser& engine, const std::string& line,
                      const FormState& form, const PanelValues& values,
                      const std::string& thousandsSeparator);

// The prepared expression: "0x" and "0b" literals as signed decimal text.
std::string RewriteLiterals(const std::string& line);

// The most digits after the point FixedPoint writes: enough for the exact value of every
// long double of magnitude 1 or more, which has at most 63 binary places.
inline constexpr int kMaxDecimals = 64;

// value in fixed notation with `decimals` digits after the point, correctly rounded as
// printf writes it: FixedPoint(0.5, 6) is "0.500000". Every finite value comes whole, the
// largest long double too. Raises std::out_of_range for decimals outside 0 ... kMaxDecimals.
// A double has an overload of its own, as it is written ten times as fast.
std::string FixedPoint(double value, int decimals);
std::string FixedPoint(long double value, int decimals);

// Renderings of an integer in a result line.
std::string Dec(std::int64_t n);
std::string Grouped(std::int64_t n, const std::string& separator);
std::string Hex(std::int64_t n);
std::string Bin(std::int64_t n);

}  // namespace sumlet
