#pragma once

#include <array>
#include <string_view>

#include "engine/maths_parser.h"

namespace sumlet {

// The calculator's variables V1 ... V8: the six panel fields A, B, C, X, Y, Z, then the
// loop's "i" and "j", which nothing sets.
inline constexpr std::array<std::string_view, TMathsParser::kVariables> kPadVariableNames = {
    "a", "c", "y", "z", "m", "n", "i", "j"};

// Makes `engine` the engine the calculator uses, as the window creates it: the names
// above, every value 0 and the texts of `language` (the engine's Language: 1 Japanese,
// 0 English). Whatever the engine held before is replaced.
void SetUpPadEngine(TMathsParser& engine, int language);

}  // namespace sumlet
