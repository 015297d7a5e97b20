// The engine's one-pass compile against its rewriting compile on arbitrary bytes: values to the
// bit, errors with their class and message, and the names and messages left behind must all
// agree (engine/tests/compile_differential.h says how the input is read).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/tests/compile_differential.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static sumlet::testing::CompileDifferential both;
  const std::string difference =
      both.Compare(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!difference.empty()) std::fprintf(stderr, "%s\n", difference.c_str());
  sumlet::fuzz::Require(difference.empty());
  return 0;
}
