#pragma once

#include <functional>
#include <string>

#include "engine/maths_parser.h"
#include "pad/form_state.h"
#include "pad/pad_services.h"

namespace sumlet {

// Texts the loop writes instead of running.
inline constexpr const char* kMinAboveMaxText = "minの方がmaxより大きい";
inline constexpr const char* kLoopTooWideText = "min-maxの幅は1000以内にしてください";

// The loop's range checks, made before it looks at any line: the text written instead of
// running, or nullptr when Min and Max allow the loop. A Min or Max that is no integer
// raises EConvertError.
const char* LoopRangeRefusal(const FormState& form);

// The loop's passes over one line, wherever they are written: for i from Min while i is
// not above Max, V7 = i and "i=<i>: " + EvaluateLine(line) goes to `pass`; the pass for
// the largest 32-bit value is the last. The form is read anew before every pass, since
// the user may change Max or a field meanwhile. Raises what EvaluateLine and the field
// parser raise; the lines handed on before stay handed on.
void RunLoopPasses(TMathsParser& engine, const std::string& line, const FormSource& form,
                   const std::function<void(const std::string& text)>& pass);

}  // namespace sumlet
