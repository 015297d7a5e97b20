#pragma once

#include <string>

#include "base/texts.h"

namespace sumlet {

// The texts the pad writes itself, in Japanese or English. Scripts read the English ones
// from `sumlet calc`, so their wording stays as it is. A pattern's placeholders are
// filled by texts::Format.
enum class PadText {
  kPrecisionOverflow,  // a result line: the integer has more digits than a double holds
  kBracketMismatch,    // written below a line whose brackets do not pair
  kInternalOverflow,   // written below a line whose value is beyond 64 bits
  kMinAboveMax,        // the loop's refusals
  kLoopTooWide,
  kUnreadMarks,  // said once when a line with "・" or "〜" could not be read
  kCount
};

// The text in `language` (English for a value that names no language); by default the
// program's.
std::string PadMessage(PadText text, int language = texts::ProgramLanguage());

}  // namespace sumlet
