#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace sumlet {

// Exit statuses of the engine command line.
inline constexpr int kCliOk = 0;
inline constexpr int kCliItemFailed = 1;
inline constexpr int kCliUsageError = 2;

// Runs one engine subcommand (eval, root, integrate, optimum, vars, help). args are the words
// after the program name; results and "error: " lines go to out, usage errors to err; in feeds
// eval when it is given no expression. Returns one of the exit statuses above.
int runEngineCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                 std::ostream& err);

// The usage text, ending with a line break.
std::string engineCliUsage();

}  // namespace sumlet
