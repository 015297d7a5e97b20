#include "engine/maths_parser.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iostream>
#include <string_view>

#include "engine/decimal_run.h"
#include "engine/engine_texts.h"
#include "engine/fp_fault_flags.h"
#include "engine/functions.h"
#include "engine/text_pass.h"

namespace sumlet {
namespace {

using text_pass::EnsureCapacity;
using text_pass::ReplaceAll;

// pi stands for a literal of its own, so that a digit beside it cannot join its digits
// into another number ("2pi" fails like "2a" instead of reading 23.14159265358979).
constexpr std::string_view kPiMarker = " \x09";

// Looked up for every byte of a compiled text.
constexpr auto kMarkerDigitOf = [] {
  std::array<std::int8_t, 256> digits{};
  digits.fill(-1);
  for (std::size_t i = 0; i < kMarkerDigits.size(); ++i)
    digits[static_cast<unsigned char>(kMarkerDigits[i])] = static_cast<std::int8_t>(i);
  return digits;
}();

int MarkerDigit(char c) {
  return kMarkerDigitOf[static_cast<unsigned char>(c)];
}

// The row of the function whose marker starts at `at`, or -1.
int FunctionAt(const std::string& text, std::size_t at) {
  if (at + 3 > text.size()) return -1;
  int row = 0;
  for (std::size_t i = at; i < at + 3; ++i) {
    int digit = MarkerDigit(text[i]);
    if (digit < 0) return -1;
    row = row * 3 + digit;
  }
  return row < static_cast<int>(kFunctionCount) ? row : -1;
}

// A variable's marker holds a blank, which NormaliseText removes from every text, so no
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
  throw EConvertError(texts::NotAnInteger(text));
}

struct Pass {
  char character;
  Opcode opcode;
};

// Precedence, highest first; each operator has a level of its own.
constexpr Pass kPasses[] = {
    {'~', Opcode::kPower},     {'/', Opcode::kDivision},    {'*', Opcode::kMultiplication},
    {'%', Opcode::kRemainder}, {'-', Opcode::kSubtraction}, {'+', Opcode::kAddition},
    {'<', Opcode::kLeftShift}, {'>', Opcode::kRightShift},  {'&', Opcode::kAnd},
    {'|', Opcode::kOr},        {'^', Opcode::kXor},
};

// Texts longer than this get a buffer planned for them, which is released afterwards.
constexpr std::size_t kLargeText = 64 * 1024;

}  // namespace

static_assert(OperationList::kSlots == TMathsParser::kMaxSlot + 1);
static_assert(OperationList::kVariableSlots == TMathsParser::kVariables);
static_assert(OperationList::kFirstLiteralSlot == TMathsParser::kFirstLiteralSlot);

TMathsParser::TMathsParser()
    : names_{"a", "b", "c", "d", "e", "f", "g", "x"},
      language_(static_cast<std::int8_t>(texts::ProgramLanguage())) {
  PrepareLiteralScan();
  ClearCompiled();
}

TMathsParser::~TMathsParser() = default;

void TMathsParser::ClearCompiled() {
  operations_.Clear();
  compiledDirectly_ = false;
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

void TMathsParser::PrepareNames() {
  for (int i = 0; i < kVariables; ++i) {
    for (int j = i + 1; j < kVariables; ++j) {
      if (names_[j] == names_[i]) names_[j].clear();
    }
  }
  SortLengthOfVariable();
  for (int v = 0; v < kVariables; ++v) {
    substitutionOrder_[substitutionRank_[v] - 1] = v;
    PreparedName& name = prepared_[v];
    name.lowered = names_[v];
    LowerAscii(name.lowered);
    name.letters = LettersIn(name.lowered);
    name.substitutable = Substitutable(names_[v]);
  }
  PrepareLiteralScan();
  // The one-pass compile reads names of letters alone.
  std::vector<DirectCompile::Name> direct;
  bool readable = true;
  for (int v : substitutionOrder_) {
    const PreparedName& name = prepared_[v];
    if (!name.substitutable) continue;
    readable = readable && std::all_of(name.lowered.begin(), name.lowered.end(),
                                       [](char c) { return c >= 'a' && c <= 'z'; });
    direct.push_back(DirectCompile::Name{name.lowered, v + 1});
  }
  direct_.SetNames(std::move(direct), readable);
}

void TMathsParser::PrepareLiteralScan() {
  // Only a name that holds a digit or a point can take digits out of a run, and only pi adds
  // a literal of its own; such a name stops the count where it may start. The other names
  // become markers that separate runs as their letters would.
  auto& bytes = literalBytes_;
  bytes.fill(LiteralByte::kSeparator);
  for (char c : std::string_view("0123456789."))
    bytes[static_cast<unsigned char>(c)] = LiteralByte::kRun;
  for (char c : std::string_view(" ,"))
    bytes[static_cast<unsigned char>(c)] = LiteralByte::kRemoved;
  for (char c : std::string_view("([{")) bytes[static_cast<unsigned char>(c)] = LiteralByte::kOpen;
  literalsCountable_ = true;
  auto stopAt = [&](char first) {
    // The text passes put zeros and operators beside the source's own bytes, so a name that
    // starts with one of those may start anywhere.
    if (IsLanguageByte(first) || std::string_view(" ,[]{}").find(first) != std::string_view::npos)
      literalsCountable_ = false;
    bytes[static_cast<unsigned char>(first)] = LiteralByte::kStop;
    if (first >= 'a' && first <= 'z') bytes['A' + (first - 'a')] = LiteralByte::kStop;
  };
  for (const FunctionRow& function : kFunctions) {
    if (function.name.find_first_of("0123456789.") != std::string_view::npos)
      stopAt(function.name[0]);
  }
  stopAt('p');
  for (const PreparedName& name : prepared_) {
    if (name.substitutable && name.lowered.find_first_of("0123456789.") != std::string::npos)
      stopAt(name.lowered[0]);
  }
}

void TMathsParser::SortLengthOfVariable() {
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

void TMathsParser::RaiseTooLong() {
  RaiseEngineError<ETooLongExpression>(texts::TooLongExpression(language_));
}

void TMathsParser::SetExpression(const std::string& text) {
  try {
    Compile(text);
  } catch (...) {
    // Half-written tables must never be evaluated: fall back to the empty expression.
    ReleaseLargeText();
    ClearCompiled();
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
  if (namesChanged_) {
    PrepareNames();
    namesChanged_ = false;
  }
  compiledDirectly_ = false;
  rewrittenReady_ = false;
  if (!rewritingOnly_ && direct_.Compile(source, operations_)) {
    compiledDirectly_ = true;
    return;
  }
  target_ = &operations_;
  CompileByRewriting(source);
}

double TMathsParser::EvaluateRewritten() {
  // The rewriting compile's list has every operation in the order that decides which fault
  // is raised; it is made only when an evaluation needs it.
  if (!rewritten_) rewritten_ = std::make_unique<OperationList>();
  if (!rewrittenReady_) {
    // Made now rather than at the compile: the flags it leaves were left then.
    const fp::FaultState caller = fp::SaveFaults();
    target_ = rewritten_.get();
    try {
      CompileByRewriting(expression_);
    } catch (...) {
      target_ = &operations_;
      ReleaseLargeText();
      fp::RestoreFaults(caller);
      throw;
    }
    target_ = &operations_;
    ReleaseLargeText();
    fp::RestoreFaults(caller);
    rewrittenReady_ = true;
  }
  for (int v = 1; v <= kVariables; ++v) rewritten_->SetVariable(v, operations_.Variable(v));
  return rewritten_->Evaluate();
}

// One pass over the text per step; the first check that fails decides the error.
void TMathsParser::CompileByRewriting(const std::string& source) {
  std::string& text = text_;
  RefuseTooManyLiterals(source);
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
  target_->Finish(buildCounter_);
}

// A line with a literal for which no slot is left fails when its numbers move to their slots,
// after the text passes have gone over all of it. Where the source shows that the compile gets
// there, the line is refused at the cost of a scan. The bracket counts and the values of the
// literals up to that one are checked before, as the compile checks them first.
void TMathsParser::RefuseTooManyLiterals(std::string_view source) {
  constexpr std::size_t kLiteralSlots = kMaxSlot - kFirstLiteralSlot + 1;
  if (!literalsCountable_ || source.size() < kLiteralSlots) return;
  auto kind = [this](char c) { return literalBytes_[static_cast<unsigned char>(c)]; };
  std::size_t literals = 1;  // the outer bracket's zero
  bool inRun = false;
  std::size_t end = 0;
  for (; end < source.size() && literals <= kLiteralSlots; ++end) {
    switch (kind(source[end])) {
      case LiteralByte::kRun:
        literals += inRun ? 0 : 1;
        inRun = true;
        break;
      case LiteralByte::kRemoved:
        break;
      case LiteralByte::kOpen:  // it gains a zero of its own
        ++literals;
        inRun = false;
        break;
      case LiteralByte::kSeparator:
        inRun = false;
        break;
      case LiteralByte::kStop:
        return;
    }
  }
  if (literals <= kLiteralSlots) return;
  // The literal without a slot is read before the count is checked.
  while (inRun && end < source.size() &&
         (kind(source[end]) == LiteralByte::kRun || kind(source[end]) == LiteralByte::kRemoved)) {
    ++end;
  }
  std::size_t opens = 0;
  std::size_t closes = 0;
  for (char c : source) {
    opens += c == '(' || c == '[' || c == '{';
    closes += c == ')' || c == ']' || c == '}';
  }
  if (opens != closes) return;
  std::string joined;
  for (std::size_t at = 0; at < end;) {
    if (kind(source[at]) != LiteralByte::kRun) {
      ++at;
      continue;
    }
    std::size_t runEnd = at;
    bool split = false;
    for (; runEnd < end && kind(source[runEnd]) != LiteralByte::kSeparator &&
           kind(source[runEnd]) != LiteralByte::kOpen && kind(source[runEnd]) != LiteralByte::kStop;
         ++runEnd) {
      split = split || kind(source[runEnd]) == LiteralByte::kRemoved;
    }
    const std::string_view run = source.substr(at, runEnd - at);
    if (split) {
      // Blanks and commas are gone by the time the compile reads the run.
      joined.clear();
      for (char c : run) {
        if (kind(c) == LiteralByte::kRun) joined += c;
      }
      ParseDecimalRun(joined);
    } else {
      ParseDecimalRun(run);
    }
    at = runEnd;
  }
  RaiseTooLong();
}

std::size_t TMathsParser::PlanTextCapacity(std::string_view source) const {
  // An upper bound from the bytes of the source, so that a long line gets one buffer that
  // every pass up to the slot tokens fits in. Each bracket gains "0+" and perhaps a "*"; a byte
  // of a name of L < 4 bytes grows to 4/L bytes once its token is in place, a byte of a
  // function's name of L < 3 bytes ("ln") to 3/L with its marker, and of "pi" to 2 (a byte is
  // replaced once at most, so the largest growth counts); each literal may grow to four digits,
  // and there are at most kMaxSlot literals.
  std::array<std::size_t, 256> count{};
  for (unsigned char c : source) ++count[c];
  const std::size_t opens = count['('] + count['['] + count['{'] + 1;
  const std::size_t closes = count[')'] + count[']'] + count['}'] + 1;
  std::size_t size = source.size() - count[' '] + 2 + 2 * opens + std::min(opens, closes);
  std::array<std::size_t, 256> twelfths{};  // growth per byte, in twelfths of a byte
  auto weigh = [&twelfths](std::string_view word, std::size_t growth) {
    for (unsigned char c : word) twelfths[c] = std::max(twelfths[c], growth);
  };
  for (const FunctionRow& function : kFunctions) {
    const std::size_t length = function.name.size();
    if (length < 3) weigh(function.name, 12 * (3 - length) / length);
  }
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
    RaiseEngineError<EMissMatchingBracket>(texts::MissMatchingBracket(language_));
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
  for (std::size_t i = 0; i < kFunctionCount; ++i) {
    if ((kFunctionLetters[i] & ~letters) == 0)
      ReplaceAll(text, kFunctions[i].name, FunctionMarker(i));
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
    if (nextLiteral > kMaxSlot) RaiseTooLong();
    target_->SetLiteral(nextLiteral++, value);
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
      static const long double pi = ParseDecimalRun(kPiText);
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
    if (!IsLanguageByte(c)) RaiseEngineError<ESyntaxError>(texts::SyntaxError(language_));
  }
  if (markers.empty()) return;
  for (std::size_t i = 0; i < kFunctionCount; ++i) ReplaceAll(markers, FunctionMarker(i), "");
  if (std::any_of(markers.begin(), markers.end(), [](char c) { return MarkerDigit(c) >= 0; })) {
    RaiseEngineError<ESyntaxError>(texts::SyntaxError(language_));
  }
}

void TMathsParser::ReduceBrackets(std::string& text, int firstResultSlot) {
  // Innermost bracket first: the last "(" and the first ")" after it. The text is kept as a
  // left part, still to be searched for "(", and a right part without any, with a gap between
  // them, so that replacing a bracket by its token moves nothing but the bracket itself.
  target_->Start(firstResultSlot);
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
    if (const int function = open >= 3 ? FunctionAt(text, open - 3) : -1; function >= 0) {
      const int k = NextOperation();
      target_->Set(k, FunctionOpcode(function), 1, slot, 0);
      slot = target_->ResultSlot(k);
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

char* TMathsParser::ReduceOperator(char* begin, char* end, char character, Opcode opcode) {
  // Every occurrence, leftmost first: "left op right" (or "left op -right") becomes the token
  // of the new operation's result, which may be the left operand of the next. The reduced text
  // is written over the bracket's own, behind the reading.
  char* read = begin;
  char* write = begin;
  for (char* at; (at = static_cast<char*>(std::memchr(read, character, end - read)));) {
    std::memmove(write, read, at - read);
    write += at - read;
    const int k = NextOperation();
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
    target_->Set(k, opcode, sign, TokenSlot(left), TokenSlot(right));
    WriteToken(write - 4, target_->ResultSlot(k));
    read = rightAt + 4;
  }
  std::memmove(write, read, end - read);
  return write + (end - read);
}

int TMathsParser::NextOperation() {
  // The operation's result slot needs a token of four digits.
  const int k = ++buildCounter_;
  if (target_->ResultSlot(k) > kMaxSlot) RaiseTooLong();
  return k;
}

double TMathsParser::Erfc(double x) const {
  return sumlet::Erfc(x);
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
