#include "engine/maths_parser.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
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
constexpr std::string_view kVariableMarkers[] = {" \x01", " \x02", " \x03", " \x04",
                                                 " \x05", " \x06", " \x07", " \x08"};
static_assert(std::size(kVariableMarkers) == TMathsParser::kVariables);

// Names holding a blank or a marker byte (1 to 9) could only ever match inside a marker.
bool Substitutable(const std::string& name) {
  return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
    return c == ' ' || (c >= 1 && c <= TMathsParser::kVariables + 1);
  });
}

// Searches for the short words of the compile. The library's searches call memcmp at every
// candidate, which dominates on a long text full of one-letter names.
bool MatchesAt(const char* at, std::string_view word) {
  for (std::size_t i = 1; i < word.size(); ++i) {
    if (at[i] != word[i]) return false;
  }
  return true;
}

// The first occurrence of `word` at or after `from`.
std::size_t FindFirst(std::string_view text, std::string_view word, std::size_t from) {
  while (from + word.size() <= text.size()) {
    const void* first =
        std::memchr(text.data() + from, word[0], text.size() - word.size() + 1 - from);
    if (first == nullptr) break;
    const std::size_t at = static_cast<const char*>(first) - text.data();
    if (MatchesAt(text.data() + at, word)) return at;
    from = at + 1;
  }
  return std::string_view::npos;
}

// The last occurrence of `word` that ends at or before `end`.
std::size_t FindLast(std::string_view text, std::string_view word, std::size_t end) {
  while (end >= word.size()) {
    const void* first = memrchr(text.data(), word[0], end - word.size() + 1);
    if (first == nullptr) break;
    const std::size_t at = static_cast<const char*>(first) - text.data();
    if (MatchesAt(text.data() + at, word)) return at;
    end = at + word.size() - 1;
  }
  return std::string_view::npos;
}

// The passes work in place on one buffer: a line of several megabytes must not be copied
// from pass to pass.
void EnsureCapacity(std::string& text, std::size_t size) {
  if (text.capacity() >= size) return;
  // Reserving on an empty string allocates exactly that much; growing a full one doubles.
  std::string larger;
  larger.reserve(size);
  larger.append(text);
  text.swap(larger);
}

// Replacement by a text of at most the same length: the writing never overtakes the reading.
bool ReplaceShrinking(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = FindFirst(text, from, 0);
  if (at == std::string::npos) return false;
  char* const data = text.data();
  std::size_t read = at;
  std::size_t write = at;
  while (at != std::string::npos) {
    std::memmove(data + write, data + read, at - read);
    write += at - read;
    std::memcpy(data + write, to.data(), to.size());
    write += to.size();
    read = at + from.size();
    at = FindFirst(text, from, read);
  }
  std::memmove(data + write, data + read, text.size() - read);
  text.resize(write + text.size() - read);
  return true;
}

// Replacement by a longer text, written from the right end. Searching from the right finds the
// same occurrences as from the left only because `from` cannot overlap itself.
bool ReplaceGrowing(std::string& text, std::string_view from, std::string_view to) {
  std::size_t count = 0;
  for (std::size_t at = FindFirst(text, from, 0); at != std::string::npos;
       at = FindFirst(text, from, at + from.size())) {
    ++count;
  }
  if (count == 0) return false;
  const std::size_t oldSize = text.size();
  EnsureCapacity(text, oldSize + count * (to.size() - from.size()));
  text.resize(oldSize + count * (to.size() - from.size()));
  char* const data = text.data();
  const std::string_view old(data, oldSize);
  std::size_t read = oldSize;
  std::size_t write = text.size();
  for (; count > 0; --count) {
    const std::size_t at = FindLast(old, from, read);
    const std::size_t tail = read - at - from.size();
    write -= tail;
    std::memmove(data + write, data + at + from.size(), tail);
    write -= to.size();
    std::memcpy(data + write, to.data(), to.size());
    read = at;
  }
  return true;
}

// Replaces all non-overlapping occurrences, left to right, in one pass. Every `from` that is
// replaced by a longer text (")(", "(", "ln", a name of one letter) is one that cannot overlap
// itself.
bool ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  return to.size() <= from.size() ? ReplaceShrinking(text, from, to)
                                  : ReplaceGrowing(text, from, to);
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

bool IsRunByte(char c) {
  return IsDigit(c) || c == '.';
}

bool IsToken(std::string_view text) {
  return text.size() == 4 && IsDigit(text[0]) && IsDigit(text[1]) && IsDigit(text[2]) &&
         IsDigit(text[3]);
}

int TokenSlot(std::string_view token) {
  return (token[0] - '0') * 1000 + (token[1] - '0') * 100 + (token[2] - '0') * 10 +
         (token[3] - '0');
}

void WriteToken(char* at, int slot) {
  at[0] = static_cast<char>('0' + slot / 1000);
  at[1] = static_cast<char>('0' + slot / 100 % 10);
  at[2] = static_cast<char>('0' + slot / 10 % 10);
  at[3] = static_cast<char>('0' + slot % 10);
}

// The last `count` bytes before `end`, or as many as there are after `begin`.
std::string_view BytesBefore(const char* begin, const char* end, std::size_t count) {
  const std::size_t size = std::min<std::size_t>(count, end - begin);
  return std::string_view(end - size, size);
}

// The first `count` bytes from `at`, or as many as there are before `end`.
std::string_view BytesFrom(const char* at, const char* end, std::size_t count) {
  return std::string_view(at, std::min<std::size_t>(count, end - at));
}

// Pieces of the text for the number scan: a run of digits and points, pi's or a variable's
// marker, or any other single byte. The first byte is skipped: it is the outer bracket.
enum class Piece { kByte, kRun, kPi, kVariable };

template <class Visit>
void ForEachPiece(std::string_view text, Visit&& visit) {
  for (std::size_t i = 1; i < text.size();) {
    std::size_t end = i + 1;
    Piece piece = Piece::kByte;
    if (IsRunByte(text[i])) {
      while (end < text.size() && IsRunByte(text[end])) ++end;
      piece = Piece::kRun;
    } else if (text[i] == ' ' && end < text.size()) {
      // A blank only ever starts a marker.
      piece = text[end] == kPiMarker[1] ? Piece::kPi : Piece::kVariable;
      ++end;
    }
    visit(piece, i, end);
    i = end;
  }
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

// Texts longer than this get a buffer planned for them, which is released afterwards.
constexpr std::size_t kLargeText = 64 * 1024;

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
    Compile(text);
  } catch (...) {
    // Half-written tables must never be evaluated: fall back to the empty expression.
    ReleaseLargeText();
    clearCompiled();
    throw;
  }
  ReleaseLargeText();
  expression_ = text;
}

// The text buffer of an ordinary line is kept for the next; that of a very long one is not.
void TMathsParser::ReleaseLargeText() {
  if (text_.capacity() > kLargeText) std::string().swap(text_);
}

void TMathsParser::Compile(const std::string& source) {
  std::string& text = text_;
  if (names_ != preparedNames_) prepareNames();
  if (source.size() > kLargeText) {
    std::string().swap(text);
    text.reserve(PlanTextCapacity(source));
  }
  NormaliseText(source, text);
  CheckBracketCounts(text);
  RemoveCommas(text);
  ShortenOperators(text);
  InsertLeadingZeros(text);
  MarkFunctionsAndPi(text);
  MarkVariables(text);
  const int firstResultSlot = MoveNumbersToSlots(text);
  CheckCharacters(text);
  ReduceBrackets(text, firstResultSlot);
  // A well-formed text is now the token of its last operation; anything else (such as
  // "1)+(2") would silently evaluate only a part of itself.
  if (!IsToken(text) || buildCounter_ == 0) ThrowNotInteger(text);
  count_ = buildCounter_;
  resultSlot_ = resultBase_ + count_;
  linkOperations();
}

std::size_t TMathsParser::PlanTextCapacity(std::string_view source) const {
  // An upper bound from the bytes of the source, so that a long line gets one buffer that
  // every pass up to the slot tokens fits in. Each bracket gains "0+" and perhaps a "*"; a byte
  // of a name of L < 4 bytes grows to 4/L bytes once its token is in place, a byte of "ln" to
  // 1.5 and of "pi" to 2 (a byte is replaced once at most, so the largest growth counts); each
  // literal may grow to four digits, and there are at most kMaxSlot literals.
  std::array<std::size_t, 256> count{};
  for (unsigned char c : source) ++count[c];
  const std::size_t opens = count['('] + count['['] + count['{'] + 1;
  const std::size_t closes = count[')'] + count[']'] + count['}'] + 1;
  std::size_t size = source.size() - count[' '] + 2 + 2 * opens + std::min(opens, closes);
  std::array<std::size_t, 256> twelfths{};  // growth per byte, in twelfths of a byte
  auto weigh = [&twelfths](std::string_view word, std::size_t growth) {
    for (unsigned char c : word) twelfths[c] = std::max(twelfths[c], growth);
  };
  weigh("ln", 6);
  weigh("pi", 12);
  for (const PreparedName& name : prepared_) {
    const std::size_t length = name.lowered.size();
    if (name.substitutable && length < 4) weigh(name.lowered, 12 * (4 - length) / length);
  }
  std::size_t growth = 0;
  for (int c = 0; c < 256; ++c) {
    const std::size_t occurrences = count[c] + (c >= 'a' && c <= 'z' ? count[c - 'a' + 'A'] : 0);
    growth += occurrences * twelfths[c];
  }
  std::size_t literals = opens + count['p'] + count['P'] + count['.'];
  for (char digit = '0'; digit <= '9'; ++digit)
    literals += count[static_cast<unsigned char>(digit)];
  return size + growth / 12 + 3 * std::min<std::size_t>(literals, kMaxSlot) + 16;
}

void TMathsParser::NormaliseText(const std::string& source, std::string& text) {
  // Lower case without blanks, one outer bracket, one kind of bracket; adjacent brackets
  // multiply.
  text.clear();
  EnsureCapacity(text, source.size() + 2);
  text += '(';
  for (char c : source) {
    if (c == ' ') continue;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '[' || c == '{') c = '(';
    if (c == ']' || c == '}') c = ')';
    text += c;
  }
  text += ')';
  ReplaceAll(text, ")(", ")*(");
}

void TMathsParser::CheckBracketCounts(const std::string& text) {
  // Only the counts are compared, not the nesting.
  if (std::count(text.begin(), text.end(), '(') != std::count(text.begin(), text.end(), ')')) {
    raiseEngineError<EMissMatchingBracket>(texts::MissMatchingBracket(language_));
  }
}

void TMathsParser::RemoveCommas(std::string& text) {
  text.erase(std::remove(text.begin(), text.end(), ','), text.end());
}

void TMathsParser::ShortenOperators(std::string& text) {
  ReplaceAll(text, "**", "~");
  ReplaceAll(text, ">>", ">");
  ReplaceAll(text, "<<", "<");
}

void TMathsParser::InsertLeadingZeros(std::string& text) {
  // Every bracket holds at least one operation, and a leading minus subtracts from 0.
  ReplaceAll(text, "(", "(0+");
  ReplaceAll(text, "+-", "-");
}

void TMathsParser::MarkFunctionsAndPi(std::string& text) {
  // A name can only occur when all of its letters do, and most pad lines have few letters or
  // none, so most passes are skipped at once.
  const std::uint32_t letters = LettersIn(text);
  for (int i = 0; i < kFunctionCount; ++i) {
    if ((kFunctionLetters[i] & ~letters) == 0) ReplaceAll(text, kFunctions[i].name, Marker(i));
  }
  if ((LettersIn("pi") & ~letters) == 0) ReplaceAll(text, "pi", kPiMarker);
}

void TMathsParser::MarkVariables(std::string& text) {
  // Longer names before the shorter ones they contain.
  const std::uint32_t letters = LettersIn(text);
  for (int v : substitutionOrder_) {
    const PreparedName& name = prepared_[v];
    if (!name.substitutable || (name.letters & ~letters) != 0) continue;
    ReplaceAll(text, name.lowered, kVariableMarkers[v]);
  }
}

int TMathsParser::MoveNumbersToSlots(std::string& text) {
  // Every number run and pi move into a literal slot, in text order, and leave the slot's
  // token behind; a variable's marker becomes its token. The first pass takes the values and
  // finds how far the tokens make the writing run ahead of the reading; the second writes
  // them over the text, which is first moved that far to the right.
  int nextLiteral = kFirstLiteralSlot;
  auto addLiteral = [&](long double value) {
    if (nextLiteral > kMaxSlot) raiseTooLong();
    slots_[nextLiteral++] = value;
  };
  std::size_t written = 1;
  std::size_t ahead = 0;
  ForEachPiece(text, [&](Piece piece, std::size_t from, std::size_t to) {
    if (piece == Piece::kByte) {
      ++written;
      return;
    }
    if (piece == Piece::kRun) {
      addLiteral(ParseDecimalRun(std::string_view(text).substr(from, to - from)));
    } else if (piece == Piece::kPi) {
      static const long double pi = ParseDecimalRun(kPi);
      addLiteral(pi);
    }
    written += 4;
    if (written > to) ahead = std::max(ahead, written - to);
  });
  const std::size_t size = text.size();
  EnsureCapacity(text, size + ahead);
  text.resize(size + ahead);
  char* const data = text.data();
  std::memmove(data + ahead, data, size);
  const std::string_view shifted(data + ahead, size);
  std::size_t write = 0;
  data[write++] = '(';
  int literal = kFirstLiteralSlot;
  ForEachPiece(shifted, [&](Piece piece, std::size_t from, std::size_t) {
    if (piece == Piece::kByte) {
      data[write++] = shifted[from];
      return;
    }
    const int slot = piece == Piece::kVariable ? shifted[from + 1] : literal++;
    WriteToken(data + write, slot);
    write += 4;
  });
  text.resize(write);
  return nextLiteral;
}

void TMathsParser::CheckCharacters(const std::string& text) {
  // Whatever is not a token, an operator, a bracket or a function marker is foreign. The
  // markers are removed one function after the other, which may join the rest of a run of
  // marker characters into another marker; the runs are therefore collected apart.
  std::string markers;
  bool inMarkers = false;
  for (char c : text) {
    if (MarkerDigit(c) >= 0) {
      markers += c;
      inMarkers = true;
      continue;
    }
    if (inMarkers) markers += '.';
    inMarkers = false;
    if (!IsLanguageByte(c)) raiseEngineError<ESyntaxError>(texts::SyntaxError(language_));
  }
  if (markers.empty()) return;
  for (int i = 0; i < kFunctionCount; ++i) ReplaceAll(markers, Marker(i), "");
  if (std::any_of(markers.begin(), markers.end(), [](char c) { return MarkerDigit(c) >= 0; })) {
    raiseEngineError<ESyntaxError>(texts::SyntaxError(language_));
  }
}

void TMathsParser::ReduceBrackets(std::string& text, int firstResultSlot) {
  // Innermost bracket first: the last "(" and the first ")" after it. The text is kept as a
  // left part, still to be searched for "(", and a right part without any, with a gap between
  // them, so that replacing a bracket by its token moves nothing but the bracket itself.
  resultBase_ = firstResultSlot;
  buildCounter_ = 0;
  char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t left = size;   // the left part is [0, left)
  std::size_t right = size;  // the right part is [right, size)
  for (;;) {
    const void* found = left == 0 ? nullptr : memrchr(data, '(', left);
    const std::size_t open = found ? static_cast<const char*>(found) - data : 0;
    const std::size_t moved = found ? left - open - 1 : left;
    if (right != left) std::memmove(data + right - moved, data + left - moved, moved);
    right -= moved;
    left -= moved;
    if (!found) break;
    char* const contentBegin = data + right;
    char* const close = static_cast<char*>(std::memchr(contentBegin, ')', size - right));
    if (close == nullptr) ThrowNotInteger(std::string_view(contentBegin, size - right));
    const char* const contentEnd = ReduceBracket(contentBegin, close);
    const std::string_view content(contentBegin, contentEnd - contentBegin);
    if (!IsToken(content)) ThrowNotInteger(content);
    int slot = TokenSlot(content);
    left = open;
    const int function = open >= 3 ? FunctionAt(text, open - 3) : 0;
    if (function != 0) {
      slot = resultBase_ + newOperation(function, 1, slot, 0);
      left = open - 3;
    }
    right = close - data - 3;
    WriteToken(data + right, slot);
  }
  text.erase(0, right);
}

char* TMathsParser::ReduceBracket(char* begin, char* end) {
  // Most brackets hold two or three of the eleven operators.
  std::array<bool, 128> present{};
  for (const char* c = begin; c != end; ++c) {
    if (static_cast<unsigned char>(*c) < 128) present[static_cast<unsigned char>(*c)] = true;
  }
  for (const Pass& pass : kPasses) {
    if (present[static_cast<unsigned char>(pass.character)]) {
      end = ReduceOperator(begin, end, pass.character, pass.opcode);
    }
  }
  return end;
}

char* TMathsParser::ReduceOperator(char* begin, char* end, char character, int opcode) {
  // Every occurrence, leftmost first: "left op right" (or "left op -right") becomes the token
  // of the new operation's result, which may be the left operand of the next. The reduced text
  // is written over the bracket's own, behind the reading.
  char* read = begin;
  char* write = begin;
  for (char* at; (at = static_cast<char*>(std::memchr(read, character, end - read)));) {
    std::memmove(write, read, at - read);
    write += at - read;
    const int k = ++buildCounter_;
    if (resultBase_ + k > kMaxSlot) raiseTooLong();
    const std::string_view left = BytesBefore(begin, write, 4);
    if (!IsToken(left)) ThrowNotInteger(left);
    int sign = 1;
    char* rightAt = at + 1;
    if (rightAt < end && *rightAt == '-') {
      sign = -1;
      ++rightAt;
    }
    const std::string_view right = BytesFrom(rightAt, end, 4);
    if (!IsToken(right)) ThrowNotInteger(right);
    setOperation(k, CodeFor(opcode, sign), TokenSlot(left), TokenSlot(right));
    WriteToken(write - 4, resultBase_ + k);
    read = rightAt + 4;
  }
  std::memmove(write, read, end - read);
  return write + (end - read);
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
  M(code, expression, 2, 0, 0)                                                           \
  M(code, expression, 2, 0, 1) M(code, expression, 2, 1, 0) M(code, expression, 2, 1, 1) \
      M(code, expression, 2, 2, 0) M(code, expression, 2, 2, 1)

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
