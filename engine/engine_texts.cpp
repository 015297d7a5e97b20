#include "engine/engine_texts.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>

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

std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string text;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const int index = pattern[i] == '%' && i + 1 < pattern.size() ? pattern[i + 1] - '1' : -1;
    if (index >= 0 && index < static_cast<int>(args.size())) {
      text += args.begin()[index];
      ++i;
    } else {
      text += pattern[i];
    }
  }
  return text;
}

std::string ToLineFeeds(std::string_view text) {
  std::string lines;
  lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i];
  }
  return lines;
}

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

int LanguageFromEnvironment() {
  // The first variable that is set decides, as for the C library's message locale.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      return std::strncmp(value, "ja", 2) == 0 ? kJapanese : kEnglish;
    }
  }
  return kEnglish;
}

std::optional<int> NamedLanguage(std::string_view word) {
  if (word == "ja") return kJapanese;
  if (word == "en") return kEnglish;
  return std::nullopt;
}

int ChosenLanguage(std::string_view choice) {
  return NamedLanguage(choice).value_or(LanguageFromEnvironment());
}

namespace {

std::atomic<int> programLanguage{kLocaleLanguage};

// Japanese and English, in the order of ToolkitText.
constexpr std::array<std::array<std::string_view, 2>, 6> kToolkitTexts = {{
    {"'%1' は整数ではありません", "'%1' is not a valid integer value"},
    {"'%1' は浮動小数点数ではありません", "'%1' is not a valid floating point value"},
    {"不正な浮動小数点数演算命令", "Invalid floating point operation"},
    {"0 による浮動小数点数除算", "Floating point division by zero"},
    {"浮動小数点数のオーバーフロー", "Floating point overflow"},
    {"ゼロによる除算", "Division by zero"},
}};

}  // namespace

int ProgramLanguage() {
  const int language = programLanguage.load(std::memory_order_relaxed);
  return language == kLocaleLanguage ? LanguageFromEnvironment() : language;
}

void SetProgramLanguage(int language) {
  if (language != kLocaleLanguage) language = language == kJapanese ? kJapanese : kEnglish;
  programLanguage.store(language, std::memory_order_relaxed);
}

std::string Toolkit(ToolkitText text, int language) {
  return std::string(kToolkitTexts[static_cast<std::size_t>(text)][language == kJapanese ? 0 : 1]);
}

std::string NotAnInteger(std::string_view text, int language) {
  return Format(Toolkit(ToolkitText::kNotAnInteger, language), {text});
}

std::string NotAFloat(std::string_view text, int language) {
  return Format(Toolkit(ToolkitText::kNotAFloat, language), {text});
}

}  // namespace sumlet::texts
