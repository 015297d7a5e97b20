#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/cli_support.h"

namespace sumlet {

// Runs one engine subcommand (eval, root, integrate, optimum, vars, help). args are the words
// after the program name; results and "error: " lines go to out, usage errors to err; in feeds
// eval when it is given no expression. Returns kCliOk, kCliItemFailed or kCliUsageError.
int runEngineCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                 std::ostream& err);

// The usage text, ending with a line break.
std::string engineCliUsage();

}  // namespace sumlet
