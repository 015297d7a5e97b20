#include "pad/pad_texts.h"

#include <array>
#include <string_view>

namespace sumlet {
namespace {

// Japanese and English, in the order of PadText.
constexpr std::array<std::array<std::string_view, 2>, 5> kPadTexts = {{
    {"有効桁数オーバー", "Too many digits"},
    {"括弧が不一致", "Brackets do not match"},
    {"内部処理オーバーフロー", "Internal overflow"},
    {"minの方がmaxより大きい", "min is greater than max"},
    {"min-maxの幅は1000以内にしてください", "Keep max - min within 1000"},
}};

}  // namespace

std::string PadMessage(PadText text, int language) {
  return std::string(
      kPadTexts[static_cast<std::size_t>(text)][language == texts::kJapanese ? 0 : 1]);
}

}  // namespace sumlet
