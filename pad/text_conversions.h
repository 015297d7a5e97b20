#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/text_code_page.h"
#include "pad/pad.h"

namespace sumlet {

// The three conversions of selected bytes, each giving the line to write ("=" and the
// converted bytes), or nothing when there is nothing to write.

// Each byte as two upper-case hexadecimal digits: "1+2" gives "=312B32".
std::optional<std::string> CharactersToCodes(const std::string& bytes);
// Each pair of hexadecimal digits as one byte: "414243" gives "=ABC". Nothing for an empty
// or odd-length selection; a pair that is not two hexadecimal digits raises EConvertError
// "'0x..' は整数ではありません", the pair decoded from the code page for the message. The
// line is bytes in the code page, as the other two.
std::optional<std::string> CodesToCharacters(const std::string& bytes,
                                             const TextCodePage& codePage);
// Each upper-case hexadecimal digit d as 15 - d, every other byte left out: "00FF" gives
// "=FF00".
std::optional<std::string> InvertHexDigits(const std::string& bytes);

// A conversion command on the pad: the line that `convert` makes of the selected text goes
// below the line that holds the selection's end, as a result line does. Nothing is written
// when nothing is selected or `convert` gives nothing; what it raises leaves the pad as it was.
void WriteBelowSelection(
    Pad& pad, const std::function<std::optional<std::string>(const std::string&)>& convert);

}  // namespace sumlet
