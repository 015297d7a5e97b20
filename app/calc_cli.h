#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "app/cli_support.h"

namespace sumlet {

// Runs `sumlet calc`, the calculator without its window. args are the words after "calc".
// Each expression argument, or else each line read from the file descriptor `input`, gives
// the line the pad would write for it (or "error: " and the message) on out; usage, input
// and output errors go to err. Input is answered chunk by chunk, as AnswerLines does.
// Returns kCliOk, kCliItemFailed or kCliUsageError.
int RunCalcCli(const std::vector<std::string>& args, int input, CliOutput& out, std::ostream& err);

// The usage text of `sumlet calc`, ending with a line break.
std::string CalcCliUsage();

}  // namespace sumlet
