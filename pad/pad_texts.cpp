/*
 * Looks up the pad's own messages in a table of English and Japanese texts.
 */
#include "pad/pad_texts.h"

namespace sumlet {
namespace {

// The rows carry no keys, so they must keep the order of PadText.
constexpr texts::TextTable<PadText> kPadTexts = {{
    {"Too many digits", "有効桁数オーバー"},
    {"Brackets do not match", "括弧が不一致"},
    {"Internal overflow", "内部処理オーバーフロー"},
    {"min is greater than max", "minの方がmaxより大きい"},
    {"Keep max - min within 1000", "min-maxの幅は1000以内にしてください"},
}};

}  // namespace

std::string PadMessage(PadText text, int language) {
  return std::string(texts::InLanguage(kPadTexts, text, language));
}

}  // namespace sumlet
