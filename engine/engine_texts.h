#pragma once

#include <string>

#include "base/texts.h"

namespace sumlet::texts {

// Texts that follow one engine's Language: 1 is Japanese, anything else English.
std::string MissMatchingBracket(int language);
std::string SyntaxError(int language);
std::string InvalidInterval(int language);
std::string TooLongExpression(int language);
std::string HelpText(int language);

}  // namespace sumlet::texts
