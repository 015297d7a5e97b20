#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/maths_parser.h"
#include "pad/form_state.h"
#include "pad/pad_services.h"

namespace sumlet {

// The loop's range checks, made before it looks at any line: the text written instead of
// running (PadText::kMinAboveMax or kLoopTooWide in the program's language), or nothing
// when Min and Max allow the loop. A Min or Max that is no integer raises EConvertError.
std::optional<std::string> LoopRangeRefusal(const FormState& form);

// The loop's passes over one line, wherever they are written: for i from Min while i is
// not above Max, V7 = i and "i=<i>: " + EvaluateLine(line) goes to `pass`; the pass for
// the largest 32-bit value is the last. The form is read anew before every pass, since
// the user may change Max or a field meanwhile. Raises what EvaluateLine and the field
// parser raise; the lines handed on before stay handed on.
void RunLoopPasses(TMathsParser& engine, const std::string& line, const FormSource& form,
                   const std::function<void(const std::string& text)>& pass);

}  // namespace sumlet
