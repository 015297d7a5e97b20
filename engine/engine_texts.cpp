/*
 * Supplies the engine's user-facing wording in English and Japanese: four error messages and the
 * help text. Everything fixed sits in constexpr tables whose entries pair the English text with
 * the Japanese one, in that order. The error functions all go through EngineMessage, which picks
 * one entry by text and language. HelpText instead joins two fixed blocks around lines it gets
 * from FunctionHelpLines on each call. Apart from the constant tables no state is shared, so calls
 * may come in any order.
 */
#include "engine/engine_texts.h"

#include <cstddef>
#include <span>
#include <string_view>

#include "engine/functions.h"

namespace sumlet::texts {
namespace {

// The help's lines before and after those of the functions (engine/functions.h).
constexpr std::string_view kHelpBeforeFunctionsEn[] = {
    "Three types of bracketing, ( ), [ ], { }, can be used.",
    "Both the order and number of use are free. ",
    "You can use blanks.",
    "Accepted operators are + , - , * , /  and ^.",
    "It does not matter if you use lower or upper case in typing variables and functions.",
    "",
    "==== Operator Precedence ====",
    "If you combine several operators in an expression, the operations are performed in the "
    "order: ",
    "Operator  Description",
    "    -\t    Negation (as in -1)",
    "    ^         Exponentiation",
    "* and /     Multiplication and division",
    "+ and -     Addition and subtraction",
    "To change the order of evaluation, enclose the part of the formula to be calculated first in "
    "parentheses.",
    "",
    "==== Supported Functions =====",
};

constexpr std::string_view kHelpBeforeFunctionsJa[] = {
    "括弧は(, ), [, ], {, }が使用可能です（使用順序・回数は自由）。",
    "スペースは入れても入れなくても構いません。",
    "使用可能な演算子は、四則演算( *, /, +, - )とべき乗( ^ )です。",
    "大文字，小文字は区別されません。",
    "",
    "==== 演算の実行順序 ====",
    "1 つの数式にいくつかの演算子がある場合は、次の表に示す順序で演算が実行されます。",
    " 演算子    内容",
    "     -      負の数 (e.g. 2^-2 = 0.25)",
    "     ^      べき算",
    " * と /  乗算と除算",
    " + と -  加算と減算",
    "計算される順序を変更するには、最初に計算する部分をかっこで囲みます。",
    "",
    "==== 使用可能な関数 ====",
};

constexpr std::string_view kHelpAfterFunctionsEn[] = {
    "> The angle in trigonometric functions must be given in radians.",
    "",
    "==== Predefined Constant ====",
    "pi            3.14159265..",
};

constexpr std::string_view kHelpAfterFunctionsJa[] = {
    "三角関数の単位はラジアンです。",
    "",
    "==== 定義済み定数 ====",
    "円周率    pi",
};

// Spans let the two languages differ in length: the English block has 16 lines, the Japanese one
// 15. The English initializer must stay first, since position alone tells the languages apart.
constexpr InEachLanguage<std::span<const std::string_view>> kHelpBeforeFunctions = {
    kHelpBeforeFunctionsEn, kHelpBeforeFunctionsJa};
constexpr InEachLanguage<std::span<const std::string_view>> kHelpAfterFunctions = {
    kHelpAfterFunctionsEn, kHelpAfterFunctionsJa};

}  // namespace

namespace {

// Rows carry no key, so they must stand in the order of EngineText's enumerators; two swapped rows
// would still compile but exchange their messages.
constexpr TextTable<EngineText> kEngineTexts = {{
    {"Number of bracket is miss-matching. Review your expression.",
     "括弧の数が一致していません。式を再点検してください。"},
    {"The expression is improper. Please check it.", "誤った表記が見られます。修正して下さい。"},
    {"You specified invalid initial range. No root or plural root lies in the range.",
     "初期値区間が適切に設定されていません。解が存在しないか，複数あります。"},
    {"The expression is too long. Please split it into shorter ones.",
     "式が長すぎます。いくつかの式に分けて下さい。"},
}};

}  // namespace

std::string EngineMessage(EngineText text, int language) {
  return std::string(InLanguage(kEngineTexts, text, language));
}

std::string MissMatchingBracket(int language) {
  return EngineMessage(EngineText::kMissMatchingBracket, language);
}

std::string SyntaxError(int language) {
  return EngineMessage(EngineText::kSyntaxError, language);
}

std::string InvalidInterval(int language) {
  return EngineMessage(EngineText::kInvalidInterval, language);
}

std::string TooLongExpression(int language) {
  return EngineMessage(EngineText::kTooLongExpression, language);
}

std::string HelpText(int language) {
  std::string text;
  std::size_t lines = 0;
  // Appends one line, copying its characters at once, so the view need not outlive the call.
  auto add = [&text, &lines](std::string_view line) {
    // The break goes before each line but the first, so "a", "" and "b" give "a\r\n\r\nb" with no
    // break at the end.
    if (lines++ > 0) text += "\r\n";
    text += line;
  };
  const std::size_t column = Column(language);
  for (std::string_view line : kHelpBeforeFunctions[column]) add(line);
  // Takes the language itself rather than the column used for the two fixed blocks.
  for (const std::string& line : FunctionHelpLines(language)) add(line);
  for (std::string_view line : kHelpAfterFunctions[column]) add(line);
  return text;
}

}  // namespace sumlet::texts
