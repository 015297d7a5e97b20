#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "base/tests/program_language.h"
#include "engine/maths_parser.h"

namespace sumlet::testing {

// The calculator's own engine set-up: names a c y z m n i j, Japanese texts.
inline void UsePadNames(TMathsParser& parser) {
  const char* names[] = {"a", "c", "y", "z", "m", "n", "i", "j"};
  for (int i = 0; i < 8; ++i) parser.SetVariableName(i + 1, names[i]);
  parser.SetLanguage(1);
}

struct Failure {
  std::type_index type;
  std::string message;
};

// Compiles and evaluates; returns the error raised, if any.
inline std::optional<Failure> FailureOf(TMathsParser& parser, const std::string& expression,
                                        double* value = nullptr) {
  try {
    parser.SetExpression(expression);
    double v = parser.GetDoubleValue();
    if (value) *value = v;
    return std::nullopt;
  } catch (const Exception& e) {
    return Failure{typeid(e), e.what()};
  }
}

inline std::string TypeName(std::type_index type) {
  return type.name();
}

// The sanitizers reserve address space of their own, which a limit on it would break.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// Lets the process map at most `margin` bytes more than it has mapped now, so that a step that
// copies a large line fails with std::bad_alloc. For a death test's child.
inline void LimitAddressSpaceGrowth(std::size_t margin) {
  std::size_t pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%zu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const rlim_t size = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + margin;
  const rlimit limit{size, size};
  setrlimit(RLIMIT_AS, &limit);
}

}  // namespace sumlet::testing
