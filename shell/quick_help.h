#pragma once

// The quick help that F1 and its toolbar button append to the pad.

#include <string>
#include <vector>

namespace sumlet {

// The version, the operators and the functions, in the program's language.
std::vector<std::string> QuickHelpLines();

}  // namespace sumlet
