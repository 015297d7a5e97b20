#pragma once

#include <string>
#include <string_view>

namespace sumlet::texts {

// Fixed texts of the conversion and arithmetic errors (always Japanese).
inline constexpr std::string_view kNotAnInteger = "'%s' は整数ではありません";
inline constexpr std::string_view kNotAFloat = "'%s' は浮動小数点数ではありません";
inline constexpr std::string_view kInvalidOp = "不正な浮動小数点数演算命令";
inline constexpr std::string_view kZeroDivide = "0 による浮動小数点数除算";
inline constexpr std::string_view kOverflow = "浮動小数点数のオーバーフロー";
inline constexpr std::string_view kDivByZero = "ゼロによる除算";

// Replaces the single "%s" of a pattern.
std::string Format(std::string_view pattern, std::string_view arg);

// Texts that follow the engine's Language: 1 is Japanese, anything else English.
std::string MissMatchingBracket(int language);
std::string SyntaxError(int language);
std::string InvalidInterval(int language);
std::string TooLongExpression(int language);
std::string HelpText(int language);

// The texts join their lines with CR LF; a terminal wants plain line feeds.
std::string ToLineFeeds(std::string_view text);

// Language of a new engine: Japanese when the user's message locale is.
int DefaultLanguage();

}  // namespace sumlet::texts
