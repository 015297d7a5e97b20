#pragma once

#include <cstdlib>

namespace sumlet::fuzz {

// A broken property is a crash, which the fuzzer keeps as a finding.
inline void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace sumlet::fuzz
