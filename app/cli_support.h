#pragma once

#include <string>

namespace sumlet {

// Exit statuses of every sumlet command line.
inline constexpr int kCliOk = 0;
inline constexpr int kCliItemFailed = 1;
inline constexpr int kCliUsageError = 2;

// Whether a word is an option. A leading minus before a digit or a point is a negative
// number, not an option; "-" alone is no option either.
bool isOption(const std::string& word);

// The shortest text that reads back to the same double, locale-independent ("7", "0.3",
// "1e+300").
std::string formatNumber(double value);

}  // namespace sumlet
