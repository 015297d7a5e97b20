/*
 * Evaluates one line per counter value and hands each text to a callback; the range check must run
 * first, as the passes don't repeat it.
 */
#include "pad/loop.h"

#include <cstdint>

#include "pad/evaluate_line.h"
#include "pad/pad_texts.h"
#include "pad/str_to_int.h"

namespace sumlet {
namespace {

// At most 1001 passes.
constexpr std::int64_t kWidestLoop = 1000;

}  // namespace

std::optional<std::string> LoopRangeRefusal(const FormState& form) {
  if (StrToInt(form.min) > StrToInt(form.max)) return PadMessage(PadText::kMinAboveMax);
  // Parsed again and subtracted in 64 bits: the full 32-bit range must not wrap.
  if (std::int64_t{StrToInt(form.max)} - StrToInt(form.min) > kWidestLoop) {
    return PadMessage(PadText::kLoopTooWide);
  }
  return std::nullopt;
}

void RunLoopPasses(TMathsParser& engine, const std::string& line, const FormSource& form,
                   const std::function<void(const std::string& text)>& pass) {
  // Min is read once, so editing it mid-run does not move the counter.
  for (std::int64_t i = StrToInt(form.ReadForm().min);; ++i) {
    const FormState now = form.ReadForm();
    if (i > StrToInt(now.max)) break;
    // EvaluateLine fills only V1 to V6 from the form.
    engine.SetV7(static_cast<double>(i));
    pass("i=" + std::to_string(i) + ": " + EvaluateLine(engine, line, now));
    // No 32-bit Max lies higher, so another form read is needless.
    if (i == INT32_MAX) break;
  }
}

}  // namespace sumlet
