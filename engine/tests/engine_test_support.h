#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "engine/maths_parser.h"
#include "engine/tests/program_language.h"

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

}  // namespace sumlet::testing
