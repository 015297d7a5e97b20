#include <iostream>
#include <string>
#include <vector>

#include "app/engine_cli.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return sumlet::runEngineCli(args, std::cin, std::cout, std::cerr);
}
