#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/cli_support.h"

namespace sumlet {

// Runs `sumlet calc`, the calculator without its window. args are the words after "calc".
// Each expression argument, or else each line read from the file descriptor `input`, gives
// the line the pad would write for it (or "error: " and the message) on out; usage errors go
// to err. Input is read in chunks and the answers to each chunk's lines are flushed before
// the next read, so a pipe or a terminal gets its answers while it is still open.
// Returns kCliOk, kCliItemFailed or kCliUsageError.
int runCalcCli(const std::vector<std::string>& args, int input, std::ostream& out,
               std::ostream& err);

// The usage text of `sumlet calc`, ending with a line break.
std::string calcCliUsage();

}  // namespace sumlet
