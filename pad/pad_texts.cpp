/*
 * Holds the pad's own messages in English and Japanese and hands out one by PadText and language.
 */
#include "pad/pad_texts.h"

namespace sumlet {
namespace {

// Rows follow the order of PadText, English first: a new enumerator needs its row at the same
// place.
constexpr texts::TextTable<PadText> kPadTexts = {{
    {"Too many digits", "有効桁数オーバー"},
    {"Brackets do not match", "括弧が不一致"},
    {"Internal overflow", "内部処理オーバーフロー"},
    {"min is greater than max", "minの方がmaxより大きい"},
    {"Keep max - min within 1000", "min-maxの幅は1000以内にしてください"},
    {"\"・\" and \"〜\" are not read in an expression: type \"/\" or \"／\" to divide, \"~\" or "
     "\"～\" for a power",
     "「・」と「〜」は式として読みません。割り算は「/」か「／」、べき乗は「~」か「～」で入力"
     "してください"},
}};

}  // namespace

std::string PadMessage(PadText text, int language) {
  return std::string(texts::InLanguage(kPadTexts, text, language));
}

}  // namespace sumlet
