#pragma once

#include <string>

#include "base/texts.h"

namespace sumlet::texts {

// Texts that follow one engine's Language (its column; English for a value that names no
// language).
enum class EngineText {
  kMissMatchingBracket,
  kSyntaxError,
  kInvalidInterval,
  kTooLongExpression,
  kCount
};
std::string EngineMessage(EngineText text, int language);

std::string MissMatchingBracket(int language);
std::string SyntaxError(int language);
std::string InvalidInterval(int language);
std::string TooLongExpression(int language);
std::string HelpText(int language);

}  // namespace sumlet::texts
