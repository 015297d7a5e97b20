#include "engine/maths_parser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <new>
#include <string_view>

#include "engine/decimal_run.h"
#include "engine/engine_texts.h"
#include "engine/extended_math.h"
#include "engine/fp_fault_flags.h"

namespace sumlet {
namespace {

// Operation codes as the compiler stores them: the sign of the right operand (or, for
// multiplication, division and remainder, of the left) is folded in where that is exact.
enum Code : std::uint8_t {
  kAdd,
  kSub,
  kMul,
  kMulNeg,
  kDiv,
  kDivNeg,
  kPower,
  kShl,
  kShr,
  kAnd,
  kOr,
  kRem,
  kXor,
  kExp,
  kLn,
  kLog10,
  kSin,
  kCos,
  kTan,
  kAbs,
  kArcsin,
  kArccos,
  kArctan,
  kErf,
  kErfc,
  kSqr,
};

// The bit that marks a negated operand on the codes whose sign is not folded.
constexpr std::uint8_t kNegate = 0x80;

// Opcodes of the operation list, the functions' included.
enum Opcode {
  kOpPower = 1,
  kOpMultiplication = 2,
  kOpDivision = 3,
  kOpAddition = 4,
  kOpSubtraction = 5,
  kOpLeftShift = 19,
  kOpRightShift = 20,
  kOpAnd = 21,
  kOpOr = 22,
  kOpRemainder = 23,
  kOpXor = 24,
};

struct Function {
  const char* name;
  int opcode;
};

// In order of replacement; the marker of entry i is i written in base 3 with the digits
// "@", "#", "$", so "arcsin" is replaced before "sin" and "erfc" before "erf".
constexpr Function kFunctions[] = {
    {"log10", 8},   {"sqr", 18},    {"ln", 7},   {"exp", 6},  {"arcsin", 13},
    {"arccos", 14}, {"arctan", 15}, {"sin", 9},  {"cos", 10}, {"tan", 11},
    {"abs", 12},    {"erfc", 17},   {"erf", 16},
};
constexpr int kFunctionCount = sizeof(kFunctions) / sizeof(kFunctions[0]);
constexpr std::string_view kPi = "3.14159265358979";
// pi stands for a literal of its own, so that a digit beside it cannot join its digits
// into another number ("2pi" fails like "2a" instead of reading 23.14159265358979).
constexpr std::string_view kPiMarker = " \x09";

// Bit i is set when the lower-case letter 'a' + i occurs.
constexpr std::uint32_t LettersIn(std::string_view text) {
  std::uint32_t letters = 0;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') letters |= 1u << (c - 'a');
  }
  return letters;
}

constexpr auto kFunctionLetters = [] {
  std::array<std::uint32_t, std::size(kFunctions)> letters{};
  for (std::size_t i = 0; i < letters.size(); ++i) letters[i] = LettersIn(kFunctions[i].name);
  return letters;
}();

constexpr std::string_view kMarkers[] = {"@@@", "@@#", "@@$", "@#@", "@##", "@#$", "@$@",
                                         "@$#", "@$$", "#@@", "#@#", "#@$", "##@"};
static_assert(sizeof(kMarkers) / sizeof(kMarkers[0]) == sizeof(kFunctions) / sizeof(kFunctions[0]));

std::string_view Marker(int index) {
  return kMarkers[index];
}

int MarkerDigit(char c) {
  switch (c) {
    case '@':
      return 0;
    case '#':
      return 1;
    case '$':
      return 2;
    default:
      return -1;
  }
}

// Opcode of the function whose marker starts at `at`, or 0.
int FunctionAt(const std::string& text, std::size_t at) {
  if (at + 3 > text.size()) return 0;
  int index = 0;
  for (std::size_t i = at; i < at + 3; ++i) {
    int digit = MarkerDigit(text[i]);
    if (digit < 0) return 0;
    index = index * 3 + digit;
  }
  return index < kFunctionCount ? kFunctions[index].opcode : 0;
}

// A variable's marker holds a blank, which step two removes from every text, so no
// typed text can be taken for one.
std::string VariableMarker(int index) {
  return {' ', static_cast<char>(1 + index)};
}

// Names holding a blank or a marker byte (1 to 9) could only ever match inside a marker.
bool Substitutable(const std::string& name) {
  return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
    return c == ' ' || (c >= 1 && c <= TMathsParser::kVariables + 1);
  });
}

// Replaces all non-overlapping occurrences, left to right, in one pass.
bool ReplaceAll(std::string& text, std::string_view from, std::string_view to,
                std::string& scratch) {
  std::size_t at = text.find(from);
  if (at == std::string::npos) return false;
  scratch.clear();
  std::size_t done = 0;
  while (at != std::string::npos) {
    scratch.append(text, done, at - done);
    scratch.append(to);
    done = at + from.size();
    at = text.find(from, done);
  }
  scratch.append(text, done, std::string::npos);
  text.swap(scratch);
  return true;
}

void LowerAscii(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

// Digits, the point, brackets and the operator characters of a compiled text.
constexpr auto kLanguageBytes = [] {
  std::array<bool, 256> bytes{};
  for (char c : std::string_view("0123456789.()^*/%+-|&~<>"))
    bytes[static_cast<unsigned char>(c)] = true;
  return bytes;
}();

bool IsLanguageByte(char c) {
  return kLanguageBytes[static_cast<unsigned char>(c)];
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsToken(std::string_view text) {
  return text.size() == 4 && IsDigit(text[0]) && IsDigit(text[1]) && IsDigit(text[2]) &&
         IsDigit(text[3]);
}

int TokenSlot(std::string_view token) {
  return (token[0] - '0') * 1000 + (token[1] - '0') * 100 + (token[2] - '0') * 10 +
         (token[3] - '0');
}

void AppendToken(std::string& text, int slot) {
  const char digits[4] = {
      static_cast<char>('0' + slot / 1000), static_cast<char>('0' + slot / 100 % 10),
      static_cast<char>('0' + slot / 10 % 10), static_cast<char>('0' + slot % 10)};
  text.append(digits, 4);
}

std::string_view Bytes(const std::string& text, std::size_t from, std::size_t count) {
  if (from > text.size()) return {};
  return std::string_view(text).substr(from, count);
}

[[noreturn]] void ThrowNotInteger(std::string_view text) {
  throw EConvertError(texts::Format(texts::kNotAnInteger, text));
}

// Every operation but the four basic ones, kept out of line so that the hot loop stays small.
[[gnu::noinline]] long double ApplyOther(std::uint8_t code, long double left, long double right,
                                         unsigned& fault, const TMathsParser& parser) {
  using namespace xmath;
  const long double signedRight = (code & kNegate) ? -right : right;
  switch (code & ~kNegate) {
    case kPower:
      return Power(left, signedRight);
    case kShl:
      return static_cast<long double>(Truncate(left * Power(2.0L, signedRight), fault));
    case kShr:
      return static_cast<long double>(Truncate(left / Power(2.0L, signedRight), fault));
    case kAnd:
      return static_cast<long double>(Truncate(left, fault) & Truncate(signedRight, fault));
    case kOr:
      return static_cast<long double>(Truncate(left, fault) | Truncate(signedRight, fault));
    case kXor:
      return static_cast<long double>(Truncate(left, fault) ^ Truncate(signedRight, fault));
    case kRem: {
      // The sign belongs to the dividend here: 7%-3 is -1.
      std::int64_t dividend = Truncate((code & kNegate) ? -left : left, fault);
      std::int64_t divisor = Truncate(right, fault);
      if (divisor == 0) {
        fault |= kIntDivide;
        return 0.0L;
      }
      // INT64_MIN % -1 traps on x86 although its remainder is plainly 0.
      return divisor == -1 ? 0.0L : static_cast<long double>(dividend % divisor);
    }
    case kExp:
      return Exp(left);
    case kLn:
      return std::log(left);
    case kLog10:
      return std::log10(left);
    case kSqr:
      return std::sqrt(left);
    case kSin:
      return Sine(left);
    case kCos:
      return Cosine(left);
    case kTan:
      return std::tan(left);
    case kAbs:
      return std::fabs(left);
    case kArcsin:
    case kArccos: {
      if (std::fabs(left) > 1.0L) {
        fault |= kIntInvalid;
        return 0.0L;
      }
      long double cosine = std::sqrt(1.0L - left * left);
      return (code & ~kNegate) == kArcsin ? std::atan2(left, cosine) : std::atan2(cosine, left);
    }
    case kArctan:
      return std::atan2(left, 1.0L);
    case kErfc:
      return parser.Erfc(static_cast<double>(left));
    case kErf:
      return 1.0L - parser.Erfc(static_cast<double>(left));
  }
  return 0.0L;
}

// One operation of the list.
[[gnu::always_inline]] inline long double Apply(std::uint8_t code, long double left,
                                                long double right, unsigned& fault,
                                                const TMathsParser& parser) {
  switch (code) {
    case kAdd:
      return left + right;
    case kSub:
      return left - right;
    case kMul:
      return left * right;
    case kMulNeg:
      return -(left * right);
    case kDiv:
      return left / right;
    case kDivNeg:
      return -(left / right);
    default:
      return ApplyOther(code, left, right, fault, parser);
  }
}

std::uint8_t CodeFor(int opcode, int sign) {
  const bool negative = sign < 0;
  auto signed_code = [negative](Code code) {
    return static_cast<std::uint8_t>(negative ? (code | kNegate) : code);
  };
  switch (opcode) {
    case kOpAddition:
      return negative ? kSub : kAdd;
    case kOpSubtraction:
      return negative ? kAdd : kSub;
    case kOpMultiplication:
      return negative ? kMulNeg : kMul;
    case kOpDivision:
      return negative ? kDivNeg : kDiv;
    case kOpPower:
      return signed_code(kPower);
    case kOpLeftShift:
      return signed_code(kShl);
    case kOpRightShift:
      return signed_code(kShr);
    case kOpAnd:
      return signed_code(kAnd);
    case kOpOr:
      return signed_code(kOr);
    case kOpRemainder:
      return signed_code(kRem);
    case kOpXor:
      return signed_code(kXor);
    case 6:
      return kExp;
    case 7:
      return kLn;
    case 8:
      return kLog10;
    case 9:
      return kSin;
    case 10:
      return kCos;
    case 11:
      return kTan;
    case 12:
      return kAbs;
    case 13:
      return kArcsin;
    case 14:
      return kArccos;
    case 15:
      return kArctan;
    case 16:
      return kErf;
    case 17:
      return kErfc;
    default:
      return kSqr;
  }
}

// Handler numbers of the evaluator: the six basic operations by operand kinds and store,
// then the other operations.
constexpr int kBasicHandlers = 6 * 3 * 3 * 2;

constexpr int HandlerFor(std::uint8_t code, int leftKind, int rightKind, bool store) {
  if (code <= kDivNeg) return ((code * 3 + leftKind) * 3 + rightKind) * 2 + (store ? 1 : 0);
  return kBasicHandlers + (store ? 1 : 0);
}

inline long double FetchOperand(int kind, int slot, long double latest, const long double* slots,
                                const double* doubles) {
  if (kind == 0) return latest;
  if (kind == 1) return doubles[slot];
  return slots[slot];
}

struct Pass {
  char character;
  int opcode;
};

// Precedence, highest first; each operator has a level of its own.
constexpr Pass kPasses[] = {
    {'~', kOpPower},     {'/', kOpDivision},    {'*', kOpMultiplication},
    {'%', kOpRemainder}, {'-', kOpSubtraction}, {'+', kOpAddition},
    {'<', kOpLeftShift}, {'>', kOpRightShift},  {'&', kOpAnd},
    {'|', kOpOr},        {'^', kOpXor},
};

}  // namespace

TMathsParser::TMathsParser()
    : slots_(Allocate<long double>()),
      doubles_(Allocate<double>()),
      operations_(Allocate<Operation>()),
      names_{"a", "b", "c", "d", "e", "f", "g", "x"},
      language_(static_cast<std::int8_t>(texts::DefaultLanguage())) {
  clearCompiled();
}

TMathsParser::~TMathsParser() = default;

template <class T>
TMathsParser::Table<T> TMathsParser::Allocate() {
  void* memory = std::calloc(kMaxSlot + 1, sizeof(T));
  if (memory == nullptr) throw std::bad_alloc();
  return Table<T>(static_cast<T*>(memory));
}

void TMathsParser::clearCompiled() {
  count_ = 0;
  resultBase_ = 0;
  resultSlot_ = 0;
  callsLibrary_ = false;
  expression_.clear();
}

int TMathsParser::CountString(const std::string& pattern, const std::string& text) {
  if (pattern.empty()) return 0;
  int count = 0;
  for (std::size_t at = text.find(pattern); at != std::string::npos;
       at = text.find(pattern, at + pattern.size())) {
    ++count;
  }
  return count;
}

void TMathsParser::prepareNames() {
  for (int i = 0; i < kVariables; ++i) {
    for (int j = i + 1; j < kVariables; ++j) {
      if (names_[j] == names_[i]) names_[j].clear();
    }
  }
  sortLengthOfVariable();
  for (int v = 0; v < kVariables; ++v) {
    substitutionOrder_[substitutionRank_[v] - 1] = v;
    PreparedName& name = prepared_[v];
    name.lowered = names_[v];
    LowerAscii(name.lowered);
    name.letters = LettersIn(name.lowered);
    name.substitutable = Substitutable(names_[v]);
  }
  preparedNames_ = names_;
}

void TMathsParser::sortLengthOfVariable() {
  std::array<int, kVariables> order;
  for (int i = 0; i < kVariables; ++i) order[i] = i;
  // Longest first; among equal lengths the higher-numbered variable first.
  std::sort(order.begin(), order.end(), [this](int a, int b) {
    if (names_[a].size() != names_[b].size()) return names_[a].size() > names_[b].size();
    return a > b;
  });
  for (int rank = 0; rank < kVariables; ++rank) {
    substitutionRank_[order[rank]] = static_cast<std::int8_t>(rank + 1);
  }
}

void TMathsParser::raiseTooLong() {
  raiseEngineError<ETooLongExpression>(texts::TooLongExpression(language_));
}

void TMathsParser::SetExpression(const std::string& text) {
  try {
    compile(text);
  } catch (...) {
    // Half-written tables must never be evaluated: fall back to the empty expression.
    clearCompiled();
    throw;
  }
  expression_ = text;
}

void TMathsParser::compile(const std::string& source) {
  std::string& text = text_;
  std::string& scratch = scratch_;

  // 1. A later variable with the name of an earlier one is dropped for good. What step 10
  // needs of the names is prepared here too, and only again when a name has changed.
  if (names_ != preparedNames_) prepareNames();

  // 2-4. Lower case without blanks, one outer bracket, one kind of bracket.
  text.assign(1, '(');
  for (char c : source) {
    if (c == ' ') continue;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '[' || c == '{') c = '(';
    if (c == ']' || c == '}') c = ')';
    text += c;
  }
  text += ')';
  ReplaceAll(text, ")(", ")*(", scratch);

  // 5. Only the counts are compared, not the nesting.
  if (std::count(text.begin(), text.end(), '(') != std::count(text.begin(), text.end(), ')')) {
    raiseEngineError<EMissMatchingBracket>(texts::MissMatchingBracket(language_));
  }

  // 6-8. Commas go, operators get one character, every bracket starts with "0+".
  text.erase(std::remove(text.begin(), text.end(), ','), text.end());
  ReplaceAll(text, "**", "~", scratch);
  ReplaceAll(text, ">>", ">", scratch);
  ReplaceAll(text, "<<", "<", scratch);
  ReplaceAll(text, "(", "(0+", scratch);
  ReplaceAll(text, "+-", "-", scratch);

  // 9. Functions and pi. A name can only occur when all of its letters do, and most pad
  // lines have few letters or none, so most passes are skipped at once.
  const std::uint32_t letters = LettersIn(text);
  for (int i = 0; i < kFunctionCount; ++i) {
    if ((kFunctionLetters[i] & ~letters) == 0) {
      ReplaceAll(text, kFunctions[i].name, Marker(i), scratch);
    }
  }
  if ((LettersIn("pi") & ~letters) == 0) ReplaceAll(text, "pi", kPiMarker, scratch);

  // 10. Variables, longer names before the shorter ones they contain.
  std::array<bool, kVariables> substituted{};
  for (int v : substitutionOrder_) {
    const PreparedName& name = prepared_[v];
    if (!name.substitutable || (name.letters & ~letters) != 0) continue;
    substituted[v] = ReplaceAll(text, name.lowered, VariableMarker(v), scratch);
  }

  // 11. Every number run moves into a literal slot and leaves its token behind.
  scratch.assign(1, '(');
  int nextLiteral = kFirstLiteralSlot;
  std::string run;
  auto addLiteral = [&](long double value) {
    if (nextLiteral > kMaxSlot) raiseTooLong();
    slots_[nextLiteral] = value;
    AppendToken(scratch, nextLiteral++);
  };
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDigit(c) || c == '.') {
      run += c;
      continue;
    }
    if (!run.empty()) {
      addLiteral(ParseDecimalRun(run));
      run.clear();
    }
    if (text.compare(i, kPiMarker.size(), kPiMarker) == 0) {
      static const long double pi = ParseDecimalRun(std::string(kPi));
      addLiteral(pi);
      i += kPiMarker.size() - 1;
      continue;
    }
    scratch += c;
  }
  text.swap(scratch);

  // 12. Variable tokens.
  for (int v = 0; v < kVariables; ++v) {
    if (!substituted[v]) continue;
    std::string token;
    AppendToken(token, v + 1);
    ReplaceAll(text, VariableMarker(v), token, scratch);
  }

  // 13. Whatever is not a token, an operator, a bracket or a function is foreign.
  std::string_view check = text;
  if (std::any_of(text.begin(), text.end(), [](char c) { return MarkerDigit(c) >= 0; })) {
    content_ = text;
    for (int i = 0; i < kFunctionCount; ++i) ReplaceAll(content_, Marker(i), "", scratch);
    check = content_;
  }
  for (char c : check) {
    if (!IsLanguageByte(c)) raiseEngineError<ESyntaxError>(texts::SyntaxError(language_));
  }

  // 14. Innermost bracket first, operator by operator.
  resultBase_ = nextLiteral;
  buildCounter_ = 0;
  std::string& content = content_;
  for (std::size_t open = text.rfind('('); open != std::string::npos; open = text.rfind('(')) {
    const std::size_t close = text.find(')', open + 1);
    if (close == std::string::npos) ThrowNotInteger(Bytes(text, open + 1, std::string::npos));
    content.assign(text, open + 1, close - open - 1);
    reduceBracket(content);
    if (!IsToken(content)) ThrowNotInteger(content);
    const int function = open >= 3 ? FunctionAt(text, open - 3) : 0;
    if (function != 0) {
      const int k = newOperation(function, 1, TokenSlot(content), 0);
      content.clear();
      AppendToken(content, resultBase_ + k);
      text.replace(open - 3, close - open + 4, content);
    } else {
      text.replace(open, close - open + 1, content);
    }
  }

  // 15. A well-formed text is now the token of its last operation; anything else (such as
  // "1)+(2") would silently evaluate only a part of itself.
  if (!IsToken(text) || buildCounter_ == 0) ThrowNotInteger(text);
  count_ = buildCounter_;
  resultSlot_ = resultBase_ + count_;
  linkOperations();
}

void TMathsParser::linkOperations() {
  callsLibrary_ = false;
  auto kindOf = [this](int slot, int previousResult) -> OperandKind {
    if (slot == previousResult) return kLatest;
    if (slot <= kVariables) return kDouble;
    if (slot < resultBase_) {
      const double narrow = static_cast<double>(slots_[slot]);
      if (static_cast<long double>(narrow) == slots_[slot]) {
        doubles_[slot] = narrow;
        return kDouble;
      }
    }
    return kExtended;
  };
  // Every result token is consumed exactly once, so each result has one reader; a result
  // read at once by the next operation never needs its slot. (A function's unused right
  // operand is slot 0, which no result occupies.)
  for (int k = 0; k < count_; ++k) {
    Operation& op = operations_[k];
    const int previous = k > 0 ? operations_[k - 1].result : -1;
    op.leftKind = kindOf(op.left, previous);
    op.rightKind = kindOf(op.right, previous);
    op.store = false;
    if (op.code > kDivNeg) callsLibrary_ = true;
  }
  for (int k = 0; k < count_; ++k) {
    const Operation& op = operations_[k];
    if (op.left > resultBase_ && op.leftKind != kLatest) {
      operations_[op.left - resultBase_ - 1].store = true;
    }
    if (op.right > resultBase_ && op.rightKind != kLatest) {
      operations_[op.right - resultBase_ - 1].store = true;
    }
  }
  for (int k = 0; k < count_; ++k) {
    Operation& op = operations_[k];
    op.handler =
        static_cast<std::uint8_t>(HandlerFor(op.code, op.leftKind, op.rightKind, op.store));
  }
}

void TMathsParser::reduceBracket(std::string& content) {
  // Most brackets hold two or three of the eleven operators.
  std::array<bool, 128> present{};
  for (char c : content) {
    if (static_cast<unsigned char>(c) < 128) present[static_cast<unsigned char>(c)] = true;
  }
  for (const Pass& pass : kPasses) {
    if (!present[static_cast<unsigned char>(pass.character)]) continue;
    std::size_t from = 0;
    for (std::size_t at = content.find(pass.character, from); at != std::string::npos;
         at = content.find(pass.character, from)) {
      getReducedExpression(at, content, pass.opcode);
      // Everything before the new token has no such operator left.
      from = at >= 4 ? at - 4 : 0;
    }
  }
}

void TMathsParser::getReducedExpression(std::size_t position, std::string& content, int opcode) {
  const int k = ++buildCounter_;
  if (resultBase_ + k > kMaxSlot) raiseTooLong();
  const std::size_t first = position >= 4 ? position - 4 : 0;
  const std::string_view left = Bytes(content, first, position - first);
  if (!IsToken(left)) ThrowNotInteger(left);
  int sign = 1;
  std::size_t right_at = position + 1;
  if (right_at < content.size() && content[right_at] == '-') {
    sign = -1;
    ++right_at;
  }
  const std::string_view right = Bytes(content, right_at, 4);
  if (!IsToken(right)) ThrowNotInteger(right);
  setOperation(k, CodeFor(opcode, sign), TokenSlot(left), TokenSlot(right));
  std::string token;
  AppendToken(token, resultBase_ + k);
  content.replace(first, right_at + 4 - first, token);
}

void TMathsParser::setOperation(int k, std::uint8_t code, int left, int right) {
  Operation& op = operations_[k - 1];
  op = Operation{};
  op.code = code;
  op.left = static_cast<std::uint16_t>(left);
  op.right = static_cast<std::uint16_t>(right);
  op.result = static_cast<std::uint16_t>(resultBase_ + k);
}

int TMathsParser::newOperation(int opcode, int sign, int left, int right) {
  const int k = ++buildCounter_;
  if (resultBase_ + k > kMaxSlot) raiseTooLong();
  setOperation(k, CodeFor(opcode, sign), left, right);
  return k;
}

// One switch entry per basic operation, operand kinds and store, so that the operands are
// fetched without tests and the latest result stays in a register. (With computed gotos
// the compiler would spill that register to memory.) The entries are listed once and
// expanded into cases numbered as HandlerFor numbers them.
#define SUMLET_FETCH_0(side) latest
#define SUMLET_FETCH_1(side) static_cast<long double>(doubles[op->side])
#define SUMLET_FETCH_2(side) slots[op->side]
#define SUMLET_STORE_0
#define SUMLET_STORE_1 slots[op->result] = latest;
#define SUMLET_CASE(code, expression, lk, rk, st)   \
  case HandlerFor(code, lk, rk, st == 1): {         \
    const long double l = SUMLET_FETCH_##lk(left);  \
    const long double r = SUMLET_FETCH_##rk(right); \
    latest = expression;                            \
    SUMLET_STORE_##st break;                        \
  }
#define SUMLET_KINDS(M, code, expression)                                                \
  M(code, expression, 0, 1, 0)                                                           \
  M(code, expression, 0, 1, 1)                                                           \
  M(code, expression, 0, 2, 0)                                                           \
  M(code, expression, 0, 2, 1)                                                           \
  M(code, expression, 1, 0, 0)                                                           \
  M(code, expression, 1, 0, 1)                                                           \
  M(code, expression, 1, 1, 0)                                                           \
  M(code, expression, 1, 1, 1)                                                           \
  M(code, expression, 1, 2, 0)                                                           \
  M(code, expression, 1, 2, 1)                                                           \
  M(code, expression, 2, 0, 0) M(code, expression, 2, 0, 1) M(code, expression, 2, 1, 0) \
      M(code, expression, 2, 1, 1) M(code, expression, 2, 2, 0) M(code, expression, 2, 2, 1)

double TMathsParser::GetDoubleValue() {
  long double* const slots = slots_.get();
  const double* const doubles = doubles_.get();
  unsigned fault = 0;
  long double latest = 0;
  for (const Operation *op = operations_.get(), *end = op + count_; op != end; ++op) {
    switch (op->handler) {
      SUMLET_KINDS(SUMLET_CASE, kAdd, l + r)
      SUMLET_KINDS(SUMLET_CASE, kSub, l - r)
      SUMLET_KINDS(SUMLET_CASE, kMul, l * r)
      SUMLET_KINDS(SUMLET_CASE, kMulNeg, -(l * r))
      SUMLET_KINDS(SUMLET_CASE, kDiv, l / r)
      SUMLET_KINDS(SUMLET_CASE, kDivNeg, -(l / r))
      default: {
        const long double l = FetchOperand(op->leftKind, op->left, latest, slots, doubles);
        const long double r = FetchOperand(op->rightKind, op->right, latest, slots, doubles);
        latest = Apply(op->code, l, r, fault, *this);
        if (op->store) slots[op->result] = latest;
      }
    }
  }
  const double result = static_cast<double>(latest);
  fp::Settle(result);
  // Faults are looked for once; only when there is one is the faulting operation found.
  // Flags raised elsewhere before this call cost one checked run, which clears them.
  fault |= callsLibrary_ ? fp::Faults() : fp::X87Faults();
  if (fault != 0 || !std::isfinite(result)) return evaluateChecked();
  return result;
}

#undef SUMLET_FETCH_0
#undef SUMLET_FETCH_1
#undef SUMLET_FETCH_2
#undef SUMLET_STORE_0
#undef SUMLET_STORE_1
#undef SUMLET_CASE
#undef SUMLET_KINDS

double TMathsParser::evaluateChecked() {
  auto raise = [](unsigned fault, long double value) {
    fp::ClearFaults();
    if (fault & (fp::kInvalid | xmath::kIntInvalid)) {
      throw EInvalidOp(std::string(texts::kInvalidOp));
    }
    if (fault & fp::kZeroDivide) throw EZeroDivide(std::string(texts::kZeroDivide));
    if (fault & fp::kOverflow) throw EOverflow(std::string(texts::kOverflow));
    if (fault & xmath::kIntDivide) throw EDivByZero(std::string(texts::kDivByZero));
    // An infinite or NaN variable value carries no flag of its own.
    if (std::isnan(value)) throw EInvalidOp(std::string(texts::kInvalidOp));
    throw EOverflow(std::string(texts::kOverflow));
  };

  long double* const slots = slots_.get();
  const double* const doubles = doubles_.get();
  long double latest = 0;
  for (const Operation *op = operations_.get(), *end = op + count_; op != end; ++op) {
    const long double l = FetchOperand(op->leftKind, op->left, latest, slots, doubles);
    const long double r = FetchOperand(op->rightKind, op->right, latest, slots, doubles);
    fp::ClearFaults();
    unsigned fault = 0;
    const long double value = Apply(op->code, l, r, fault, *this);
    fp::Settle(value);
    fault |= fp::Faults();
    if (fault != 0 || !std::isfinite(value)) raise(fault, value);
    latest = value;
    if (op->store) slots[op->result] = latest;
  }
  fp::ClearFaults();
  const double result = static_cast<double>(latest);
  fp::Settle(result);
  const unsigned fault = fp::Faults();
  if (fault != 0 || !std::isfinite(result)) raise(fault, latest);
  // The flag came from outside the evaluation after all.
  return result;
}

double TMathsParser::Erfc(double x) const {
  const double z = std::fabs(x);
  const double t = static_cast<double>(1.0L / (1.0L + 0.5L * z));
  const long double lt = t;
  const long double p =
      -static_cast<long double>(z) * z - 1.26551223L +
      lt * (1.00002368L +
            lt * (0.37409196L +
                  lt * (0.09678418L +
                        lt * (-0.18628806L +
                              lt * (0.27886807L +
                                    lt * (-1.13520398L +
                                          lt * (1.48851587L +
                                                lt * (-0.82215223L + lt * 0.17087277L))))))));
  const double a = static_cast<double>(lt * xmath::Exp(p));
  return x >= 0 ? a : static_cast<double>(2.0L - a);
}

std::string TMathsParser::HelpText() const {
  return texts::HelpText(language_);
}

void TMathsParser::ShowHelp() const {
  const std::string text = HelpText();
  if (helpPresenter_) {
    helpPresenter_(text);
    return;
  }
  std::cout << texts::ToLineFeeds(text) << '\n' << std::flush;
}

}  // namespace sumlet
