#include <iostream>
#include <string>
#include <vector>

#include "app/calc_cli.h"
#include "app/engine_cli.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "calc") {
    return sumlet::runCalcCli({args.begin() + 1, args.end()}, 0, std::cout, std::cerr);
  }
  const int status = sumlet::runEngineCli(args, std::cin, std::cout, std::cerr);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << '\n' << sumlet::calcCliUsage();
  }
  return status;
}
