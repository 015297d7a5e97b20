#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "app/cli_support.h"

namespace sumlet {

// Runs one engine subcommand (eval, root, integrate, optimum, vars, help). args are the words
// after the program name; results and "error: " lines go to out, usage, input and output
// errors to err; the file descriptor `input` feeds eval when it is given no expression,
// answered chunk by chunk as AnswerLines does. Returns kCliOk, kCliItemFailed or
// kCliUsageError.
int RunEngineCli(const std::vector<std::string>& args, int input, CliOutput& out,
                 std::ostream& err);

// The usage text, ending with a line break.
std::string EngineCliUsage();

}  // namespace sumlet
