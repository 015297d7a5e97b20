#include "engine/engine_texts.h"

#include <cstddef>

namespace sumlet::texts {
namespace {

const char* const kHelpJa[] = {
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
    "絶対値       abs( )",
    "平方根       sqrt( )         指数             exp( )",
    "自然対数    ln( )            常用対数       log10( )",
    "誤差関数    erf( )           余誤差関数    erfc( )",
    "正弦          sin( )          逆正弦          arcsin()",
    "余弦          cos( )          逆余弦          arccos()",
    "正接          tan( )          逆正接          arctan()",
    "三角関数の単位はラジアンです。",
    "",
    "==== 定義済み定数 ====",
    "円周率    pi",
};

const char* const kHelpEn[] = {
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
    "abs( )      the absolute value of a number",
    "arccos( )  the arccosine of a number",
    "arcsin( )   the arcsine of a number",
    "arctan( )   the arctangent of a number",
    "cos( )      the cosine of a number",
    "erf( )       error function",
    "erfc( )     complementary error function",
    "exp( )      the exponential of a number",
    "ln( )        the natural logarithm of a number",
    "log10( )    the base-10 logarithm of a number",
    "sqrt( )      a positive square root of a number",
    "sin( )       the sine of a number",
    "tan( )       the tangent of a number",
    "> The angle in trigonometric functions must be given in radians.",
    "",
    "==== Predefined Constant ====",
    "pi            3.14159265..",
};

template <std::size_t N>
std::string JoinCrLf(const char* const (&lines)[N]) {
  std::string text;
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  return text;
}

}  // namespace

std::string MissMatchingBracket(int language) {
  return language == 1 ? "括弧の数が一致していません。式を再点検してください。"
                       : "Number of bracket is miss-matching. Review your expression.";
}

std::string SyntaxError(int language) {
  return language == 1 ? "誤った表記が見られます。修正して下さい。"
                       : "The expression is improper. Please check it.";
}

std::string InvalidInterval(int language) {
  return language == 1
             ? "初期値区間が適切に設定されていません。解が存在しないか，複数あります。"
             : "You specified invalid initial range. No root or plural root lies in the range.";
}

std::string TooLongExpression(int language) {
  return language == 1 ? "式が長すぎます。いくつかの式に分けて下さい。"
                       : "The expression is too long. Please split it into shorter ones.";
}

std::string HelpText(int language) {
  return language == 1 ? JoinCrLf(kHelpJa) : JoinCrLf(kHelpEn);
}

}  // namespace sumlet::texts
