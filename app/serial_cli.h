#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/cli_support.h"

namespace sumlet {

// `sumlet serial`: opens the serial link to a controller, optionally synchronises, sends the
// frames given in hexadecimal (on the command line, in files or on `input`) and prints every
// answer, until Ctrl+C, a timeout or a hang-up of the line. A transcript that cannot be
// written ends the run with a reason on `err` and status 1, as for every command line.
int RunSerialCli(const std::vector<std::string>& args, int input, CliOutput& out,
                 std::ostream& err);

// The usage text, ending with a line break.
std::string SerialCliUsage();

}  // namespace sumlet
