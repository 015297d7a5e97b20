// The engine on arbitrary bytes: compiling and evaluating may only ever raise the engine's
// own errors, and a value that comes back is finite.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/errors.h"
#include "base/texts.h"
#include "engine/maths_parser.h"
#include "pad/pad_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using sumlet::TMathsParser;
  // One engine for every input, as the calculator has; all its inputs are set anew below,
  // so a finding still reproduces from its input alone.
  static TMathsParser engine;
  sumlet::SetUpPadEngine(engine, sumlet::texts::kJapanese);
  for (int v = 1; v <= TMathsParser::kVariables; ++v) engine.SetVariable(v, v * 1.5 - 4);
  try {
    engine.SetExpression(std::string(reinterpret_cast<const char*>(data), size));
    if (!std::isfinite(engine.GetDoubleValue())) std::abort();
    // The compiled operation list runs again with other variable values.
    engine.SetV1(-7.25);
    engine.SetV7(2147483647.0);
    if (!std::isfinite(engine.GetDoubleValue())) std::abort();
  } catch (const sumlet::Exception&) {
    // A rejected expression: what the pad reports as an error.
  }
  return 0;
}
