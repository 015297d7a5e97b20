#include "pad/loop.h"

#include <cstdint>

#include "pad/evaluate_line.h"
#include "pad/pad_texts.h"
#include "pad/str_to_int.h"
#include "pad/typed_text.h"

namespace sumlet {
namespace {

// At most 1001 passes.
constexpr std::int64_t kWidestLoop = 1000;

// Min or Max as the field holds it, full-width digits too.
std::int32_t Bound(const std::string& field) {
  return StrToInt(TypedAsAscii(field));
}

}  // namespace

std::optional<std::string> LoopRangeRefusal(const FormState& form) {
  if (Bound(form.min) > Bound(form.max)) return PadMessage(PadText::kMinAboveMax);
  // Parsed again and subtracted in 64 bits: the full 32-bit range must not wrap.
  if (std::int64_t{Bound(form.max)} - Bound(form.min) > kWidestLoop) {
    return PadMessage(PadText::kLoopTooWide);
  }
  return std::nullopt;
}

void RunLoopPasses(TMathsParser& engine, const std::string& line, const FormSource& form,
                   const std::function<void(const std::string& text)>& pass) {
  for (std::int64_t i = Bound(form.ReadForm().min);; ++i) {
    const FormState now = form.ReadForm();
    if (i > Bound(now.max)) break;
    engine.SetV7(static_cast<double>(i));
    pass("i=" + std::to_string(i) + ": " + EvaluateLine(engine, line, now));
    if (i == INT32_MAX) break;
  }
}

}  // namespace sumlet
