#include "engine/direct_compile.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/errors.h"
#include "engine/decimal_run.h"
#include "engine/fp_fault_flags.h"
#include "engine/functions.h"
#include "engine/text_pass.h"

// Why the rewriting compile's inserted zeros ("(" becomes "(0+") need no operations here: they
// make every bracket's value +0 where it would be -0, and nothing else. The sign of a zero
// changes no fault and no value other than a zero's sign, neither in an operation nor in a
// function, so only the last result needs it, and the list gives it there (plusZero).
// Faults are not reproduced here at all: a list that faults, or reads a variable that is not
// finite, is evaluated by the rewriting compile's list, which finds the fault as it always did.

namespace sumlet {
namespace {

constexpr std::int8_t kOpen = -1;

// Precedence, highest first: the order in which the rewriting compile reduces a bracket.
constexpr Opcode kLevels[] = {
    Opcode::kPower,     Opcode::kDivision,    Opcode::kMultiplication,
    Opcode::kRemainder, Opcode::kSubtraction, Opcode::kAddition,
    Opcode::kLeftShift, Opcode::kRightShift,  Opcode::kAnd,
    Opcode::kOr,        Opcode::kXor,
};
enum Level : std::int8_t {
  kPowerLevel,
  kDivisionLevel,
  kMultiplicationLevel,
  kRemainderLevel,
  kSubtractionLevel,
  kAdditionLevel,
  kLeftShiftLevel,
  kRightShiftLevel,
  kAndLevel,
  kOrLevel,
  kXorLevel,
};

// A minus directly after these operators is the sign of their right operand.
bool TakesSign(int level) {
  return level <= kSubtractionLevel;
}

bool BasicOpcode(Opcode opcode) {
  return opcode == Opcode::kAddition || opcode == Opcode::kSubtraction ||
         opcode == Opcode::kMultiplication || opcode == Opcode::kDivision;
}

bool IsOpener(char c) {
  return c == '(' || c == '[' || c == '{';
}

bool IsRunByte(unsigned char c) {
  return (c >= '0' && c <= '9') || c == '.';
}

// What a word of digits, points and letters is made of; blanks and commas join its pieces.
bool IsWordByte(char c) {
  return IsRunByte(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'z') ||
         (c >= 'A' && c <= 'Z') || c == ' ' || c == ',';
}

// The bytes that stand for a replaced name in a word while it is read.
constexpr unsigned char kPiByte = 0x7f;
constexpr unsigned char kFirstFunctionByte = 0x80;

// The rewriting compile's limit: its literal slots and result slots all need tokens.
constexpr std::size_t kRewritingRoom = OperationList::kSlots - 1 - OperationList::kFirstLiteralSlot;

std::size_t SkipIgnored(std::string_view s, std::size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == ',')) ++i;
  return i;
}

}  // namespace

void DirectCompile::SetNames(std::vector<Name> names, bool readable) {
  names_ = std::move(names);
  readable_ = readable;
  singleLetter_.fill(0);
  // The first name in the order of replacement takes a one-letter word.
  for (auto it = names_.rbegin(); it != names_.rend(); ++it) {
    if (it->lowered.size() == 1 && it->lowered[0] >= 'a' && it->lowered[0] <= 'z')
      singleLetter_[it->lowered[0] - 'a'] = static_cast<std::int8_t>(it->slot);
  }
}

bool DirectCompile::Compile(std::string_view s, OperationList& list) {
  if (!readable_) return false;
  // Folding leaves flags, and clears them; the caller's flags must be as the rewriting
  // compile leaves them, which raises an overflow for a literal beyond the double range.
  const bool callerFaults = fp::Faults() != 0;
  fp::FaultState caller{};
  if (callerFaults) {
    caller = fp::SaveFaults();
    fp::ClearFaults();
  }
  overflowingLiteral_.reset();
  largeConstant_ = false;
  const bool compiled = CompileText(s, list);
  // Without flags of the caller's, a faulting fold and the list's own large constants are
  // all that can have raised one.
  if (callerFaults) {
    fp::RestoreFaults(caller);
  } else if (!compiled || largeConstant_) {
    fp::ClearFaults();
  }
  if (compiled && overflowingLiteral_) {
    volatile double narrow = static_cast<double>(*overflowingLiteral_);
    (void)narrow;
  }
  return compiled;
}

bool DirectCompile::CompileText(std::string_view s, OperationList& list) {
  values_.clear();
  operators_.clear();
  pending_.clear();
  literals_.clear();
  literalsSmall_.clear();
  constants_.clear();
  rewritingSlots_ = 0;
  libraryOperations_ = false;
  foldFault_ = 0;
  expectOperand_ = true;
  if (!Open(-1)) return false;
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = s[i];
    int level;
    switch (c) {
      case ' ':
      case ',':
        ++i;
        continue;
      case '(':
      case '[':
      case '{':
        ++i;
        if (!Open(-1)) return false;
        continue;
      case ')':
      case ']':
      case '}': {
        ++i;
        if (!Close(false)) return false;
        // Brackets side by side multiply; a comma between them keeps them apart.
        std::size_t j = i;
        while (j < n && s[j] == ' ') ++j;
        if (j < n && IsOpener(s[j]) && !PushOperator(kMultiplicationLevel)) return false;
        continue;
      }
      case '~':
        ++i;
        level = kPowerLevel;
        break;
      case '*': {
        const std::size_t j = SkipIgnored(s, i + 1);
        const bool power = j < n && s[j] == '*';
        i = power ? j + 1 : i + 1;
        level = power ? kPowerLevel : kMultiplicationLevel;
        break;
      }
      case '/':
        ++i;
        level = kDivisionLevel;
        break;
      case '%':
        ++i;
        level = kRemainderLevel;
        break;
      case '<':
      case '>': {
        const std::size_t j = SkipIgnored(s, i + 1);
        i = j < n && s[j] == c ? j + 1 : i + 1;
        level = c == '<' ? kLeftShiftLevel : kRightShiftLevel;
        break;
      }
      case '&':
        ++i;
        level = kAndLevel;
        break;
      case '|':
        ++i;
        level = kOrLevel;
        break;
      case '^':
        ++i;
        level = kXorLevel;
        break;
      case '+': {
        // "+-" is read as "-".
        const std::size_t j = SkipIgnored(s, i + 1);
        if (j < n && s[j] == '-') {
          i = j + 1;
          if (signAllowed_) {
            TakeSign();
            continue;
          }
          level = kSubtractionLevel;
        } else {
          i = i + 1;
          level = kAdditionLevel;
        }
        break;
      }
      case '-':
        ++i;
        if (signAllowed_) {
          TakeSign();
          continue;
        }
        if (atBracketStart_) {
          // A bracket that starts with a minus subtracts from 0; that subtraction is the
          // bracket's own operation in the rewriting compile, not one more.
          PushOperand(Constant(0));
          if (!PushOperator(kSubtractionLevel)) return false;
          --rewritingSlots_;
          continue;
        }
        level = kSubtractionLevel;
        break;
      default:
        // Blanks and commas have their case above: this is a digit, a point or a letter.
        if (IsWordByte(c)) {
          if (!ReadWord(s, i)) return false;
          continue;
        }
        return false;
    }
    if (!PushOperator(level)) return false;
  }
  if (!Close(true) || foldFault_ != 0) return false;
  return Write(list);
}

bool DirectCompile::ReadWord(std::string_view s, std::size_t& i) {
  // Digits, points and letters up to the next other byte; blanks and commas join them, as
  // they are gone before the rewriting compile reads names and numbers.
  auto endsWord = [&s](std::size_t at) { return at == s.size() || !IsWordByte(s[at]); };
  const std::size_t start = i;
  while (i < s.size() && IsRunByte(static_cast<unsigned char>(s[i]))) ++i;
  // A number alone, the usual word.
  if (endsWord(i)) return PushNumber(s.substr(start, i - start));
  // A letter alone, the other usual word, names a variable or nothing.
  if (i == start && endsWord(i + 1)) {
    const char letter = static_cast<char>(s[i] | 0x20);
    ++i;
    const int slot = singleLetter_[letter - 'a'];
    return slot != 0 && PushOperand(Value{slot, false});
  }
  word_.assign(s.data() + start, i - start);
  bool letters = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c >= 'a' && c <= 'z') {
      letters = true;
    } else if (!IsRunByte(static_cast<unsigned char>(c))) {
      if (c == ' ' || c == ',') continue;
      break;
    }
    word_ += c;
  }
  if (!letters) return PushNumber(word_);
  if (word_.size() == 1) {
    const int slot = singleLetter_[word_[0] - 'a'];
    return slot != 0 && PushOperand(Value{slot, false});
  }
  // The names in the rewriting compile's order: the functions in the table's order, pi, then
  // the variables, longest first.
  const std::uint32_t present = LettersIn(word_);
  for (std::size_t row = 0; row < kFunctionCount; ++row) {
    if ((kFunctionLetters[row] & ~present) != 0) continue;
    const char marker = static_cast<char>(kFirstFunctionByte + row);
    text_pass::ReplaceAll(word_, kFunctions[row].name, std::string_view(&marker, 1));
  }
  if ((LettersIn("pi") & ~present) == 0) {
    const char marker = static_cast<char>(kPiByte);
    text_pass::ReplaceAll(word_, "pi", std::string_view(&marker, 1));
  }
  for (const Name& name : names_) {
    if ((LettersIn(name.lowered) & ~present) != 0) continue;
    const char marker = static_cast<char>(name.slot);
    text_pass::ReplaceAll(word_, name.lowered, std::string_view(&marker, 1));
  }
  for (std::size_t j = 0; j < word_.size();) {
    const auto b = static_cast<unsigned char>(word_[j]);
    if (IsRunByte(b)) {
      std::size_t end = j;
      while (end < word_.size() && IsRunByte(static_cast<unsigned char>(word_[end]))) ++end;
      if (!PushNumber(std::string_view(word_).substr(j, end - j))) return false;
      j = end;
      continue;
    }
    if (b >= 1 && b <= OperationList::kVariableSlots) {
      if (!PushOperand(Value{b, false})) return false;
    } else if (b == kPiByte) {
      static const long double pi = ParseDecimalRun(kPiText);
      ++rewritingSlots_;
      if (!PushOperand(Constant(pi))) return false;
    } else if (b >= kFirstFunctionByte) {
      // A function applies to the bracket right after its name.
      if (j + 1 != word_.size() || i >= s.size() || !IsOpener(s[i])) return false;
      ++i;
      ++rewritingSlots_;
      return Open(b - kFirstFunctionByte);
    } else {
      return false;  // a letter that names nothing
    }
    ++j;
  }
  return true;
}

bool DirectCompile::PushNumber(std::string_view run) {
  int points = 0;
  for (char c : run) points += c == '.';
  if (points > 1 || ++rewritingSlots_ > kRewritingRoom) return false;
  // Read into its place in the table.
  if (constants_.size() == constants_.capacity()) constants_.reserve(2 * constants_.size() + 16);
  long double& value = constants_.emplace_back();
  try {
    value = ParseDecimalRun(run);
  } catch (const EConvertError&) {
    return false;  // beyond the extended range
  }
  if (!overflowingLiteral_ && std::fabs(value) > std::numeric_limits<double>::max())
    overflowingLiteral_ = value;
  return PushOperand(Value{static_cast<std::int32_t>(constants_.size()) - 1, true});
}

DirectCompile::Value DirectCompile::Constant(long double value) {
  constants_.push_back(value);
  return Value{static_cast<std::int32_t>(constants_.size()) - 1, true};
}

bool DirectCompile::PushOperand(Value value) {
  if (!expectOperand_) return false;
  values_.push_back(value);
  expectOperand_ = false;
  atBracketStart_ = false;
  signAllowed_ = false;
  return true;
}

void DirectCompile::TakeSign() {
  operators_.back().sign = -1;
  signAllowed_ = false;
}

bool DirectCompile::PushOperator(int level) {
  if (expectOperand_ || ++rewritingSlots_ > kRewritingRoom) return false;
  ReduceTo(level);
  operators_.push_back(Operator{static_cast<std::int8_t>(level), 1, -1});
  // The rewriting compile's list looks at the flags of both units when it has any other.
  libraryOperations_ = libraryOperations_ || !BasicOpcode(kLevels[level]);
  expectOperand_ = true;
  atBracketStart_ = false;
  signAllowed_ = TakesSign(level);
  return true;
}

bool DirectCompile::Open(int function) {
  // Each bracket has a literal zero and an operation in the rewriting compile.
  rewritingSlots_ += 2;
  if (!expectOperand_ || rewritingSlots_ > kRewritingRoom) return false;
  operators_.push_back(Operator{kOpen, 1, static_cast<std::int16_t>(function)});
  libraryOperations_ = libraryOperations_ || function >= 0;
  atBracketStart_ = true;
  signAllowed_ = false;
  return true;
}

bool DirectCompile::Close(bool outer) {
  if (expectOperand_) return false;
  ReduceTo(kXorLevel);
  // Only the end of the text closes the outer bracket, and it closes nothing else.
  if (operators_.empty() || (operators_.size() == 1) != outer) return false;
  const Operator open = operators_.back();
  operators_.pop_back();
  if (open.function >= 0) {
    values_.back() = Emit(FunctionOpcode(open.function), 1, values_.back(), Constant(0));
  }
  return true;
}

void DirectCompile::ReduceTo(int level) {
  // Every operator has a level of its own, and all of them are left-associative.
  while (!operators_.empty() && operators_.back().level != kOpen &&
         operators_.back().level <= level) {
    const Operator op = operators_.back();
    operators_.pop_back();
    const Value right = values_.back();
    values_.pop_back();
    values_.back() = Emit(kLevels[op.level], op.sign, values_.back(), right);
  }
}

DirectCompile::Value DirectCompile::Emit(Opcode opcode, int sign, const Value& left,
                                         const Value& right) {
  // A fold that faults makes the whole text the rewriting compile's, whose evaluation raises
  // the fault where it always did. The four basic operations on finite values show every
  // fault in their value; the others are asked for the flags.
  if (left.isConstant && right.isConstant) {
    // The value is made in its place: an 80-bit value is slow to pass around.
    if (constants_.size() == constants_.capacity()) constants_.reserve(2 * constants_.size() + 16);
    long double& value = constants_.emplace_back();
    OperationList::Fold(opcode, sign, constants_[left.ref], constants_[right.ref], value,
                        foldFault_);
    // An infinity or NaN out of an addition, subtraction or multiplication goes on to the
    // result, or to the list as a literal, and is caught there; only a division by it can
    // make it vanish. The other operations are asked for the flags, which also keep the
    // faults of the basic ones before them.
    if (opcode == Opcode::kDivision) {
      if (!std::isfinite(constants_[right.ref])) foldFault_ |= fp::kInvalid;
    } else if (!BasicOpcode(opcode)) {
      fp::Settle(value);
      foldFault_ |= fp::Faults();
    }
    return Value{static_cast<std::int32_t>(constants_.size()) - 1, true};
  }
  if (!Fuse(opcode, sign, left, right)) {
    pending_.push_back(
        Pending{opcode, static_cast<std::int8_t>(sign), Materialise(left), Materialise(right)});
  }
  return Value{-static_cast<std::int32_t>(pending_.size()), false};
}

bool DirectCompile::Fuse(Opcode opcode, int sign, const Value& left, const Value& right) {
  // An addition or subtraction of a product just made and of an operand that is no result
  // ("3*x-2", "a+2*c") is one operation: one step of the evaluator fewer.
  if ((opcode != Opcode::kAddition && opcode != Opcode::kSubtraction) || pending_.empty())
    return false;
  Pending& product = pending_.back();
  const std::int32_t latest = -static_cast<std::int32_t>(pending_.size());
  const bool productLeft = !left.isConstant && left.ref == latest;
  const bool productRight = !right.isConstant && right.ref == latest;
  const Value& addend = productLeft ? right : left;
  if (product.opcode != Opcode::kMultiplication || product.fused || product.left < 0 ||
      product.right < 0 || productLeft == productRight || (!addend.isConstant && addend.ref < 0))
    return false;
  // The value is m·a·b + s·c, exactly as the two operations give it.
  const int operation = opcode == Opcode::kAddition ? sign : -sign;
  int productSign = product.sign;
  int addendSign = operation;
  if (productRight) {
    productSign *= operation;
    addendSign = 1;
  }
  product.fused = true;
  product.sign = static_cast<std::int8_t>(productSign);
  product.addendSign = static_cast<std::int8_t>(addendSign);
  product.addend = Materialise(addend);
  return true;
}

std::int32_t DirectCompile::Materialise(const Value& value) {
  if (!value.isConstant) return value.ref;
  const long double constant = constants_[value.ref];
  if (constant == 0 && !std::signbit(constant)) return 0;  // slot 0 holds +0
  // The magnitude's class, for the bounds: within the double range, the usual case, or not.
  const bool small = std::fabs(constant) <= std::numeric_limits<double>::max();
  if (!small) {
    if (!std::isfinite(constant)) foldFault_ |= fp::kInvalid;
    largeConstant_ = true;
  }
  literalsSmall_.push_back(small);
  literals_.push_back(constant);
  return OperationList::kFirstLiteralSlot + static_cast<std::int32_t>(literals_.size()) - 1;
}

bool DirectCompile::Write(OperationList& list) {
  Value top = values_.back();
  if (top.isConstant) {
    // A value beyond the double range overflows at evaluation, which the rewriting compile's
    // list does.
    const double value = static_cast<double>(constants_[top.ref] + 0.0L);
    if (!std::isfinite(value)) return false;
    list.FinishConstant(value);
    return true;
  }
  // A variable alone still needs an operation to be read.
  if (top.ref >= 0) Emit(Opcode::kAddition, 1, top, Constant(0));
  const int resultBase = OperationList::kFirstLiteralSlot + static_cast<int>(literals_.size());
  list.Start(resultBase);
  for (std::size_t i = 0; i < literals_.size(); ++i)
    list.SetLiteral(OperationList::kFirstLiteralSlot + static_cast<int>(i), literals_[i]);
  auto slotOf = [resultBase](std::int32_t ref) { return ref < 0 ? resultBase - ref : ref; };
  for (std::size_t k = 0; k < pending_.size(); ++k) {
    const Pending& p = pending_[k];
    if (p.fused) {
      list.SetFused(static_cast<int>(k) + 1, p.sign, slotOf(p.left), slotOf(p.right), p.addendSign,
                    slotOf(p.addend));
    } else {
      list.Set(static_cast<int>(k) + 1, p.opcode, p.sign, slotOf(p.left), slotOf(p.right));
    }
  }
  list.Finish(static_cast<int>(pending_.size()), true, libraryOperations_,
              !libraryOperations_ && FaultsShowInResult());
  return true;
}

bool DirectCompile::FaultsShowInResult() {
  // With variables that are finite, additions, subtractions, multiplications and divisions
  // carry an infinity or NaN on to the result, but for a division by an infinite divisor.
  // Each value's magnitude has a bound, 2 to the power of an exponent, worked out in integers
  // so that no flag is raised; a divisor with a bound below the extended range is finite.
  constexpr int kZero = std::numeric_limits<int>::min() / 4;  // the bound of 0
  constexpr int kUnbounded = std::numeric_limits<int>::max() / 4;
  constexpr int kExtendedRange = std::numeric_limits<long double>::max_exponent;
  // A literal's bound in two classes, which the pad's numbers never leave: below 2^1024, or
  // the largest long double.
  // The least magnitude of a divisor that is a literal, also as a power of two: 1, 2^-1022,
  // or the least long double.
  auto leastExponentOf = [](long double value) {
    const long double magnitude = std::fabs(value);
    if (magnitude >= 1) return 1;
    return magnitude >= 0x1p-1022L ? -1021 : std::numeric_limits<long double>::min_exponent - 64;
  };
  bounds_.resize(pending_.size());
  auto bound = [&](std::int32_t ref) {
    if (ref < 0) return bounds_[-ref - 1];
    if (ref == 0) return kZero;
    if (ref <= OperationList::kVariableSlots) return std::numeric_limits<double>::max_exponent;
    return literalsSmall_[ref - OperationList::kFirstLiteralSlot]
               ? std::numeric_limits<double>::max_exponent
               : kExtendedRange;
  };
  for (std::size_t k = 0; k < pending_.size(); ++k) {
    const Pending& p = pending_[k];
    const int left = bound(p.left);
    const int right = bound(p.right);
    int result;
    if (p.fused) {
      bounds_[k] = std::clamp(std::max(left + right, bound(p.addend)) + 1, kZero, kUnbounded);
      continue;
    }
    switch (p.opcode) {
      case Opcode::kAddition:
      case Opcode::kSubtraction:
        result = std::max(left, right) + 1;
        break;
      case Opcode::kMultiplication:
        result = left == kZero || right == kZero ? kZero : left + right;
        break;
      case Opcode::kDivision:
        if (right >= kExtendedRange) return false;
        if (p.right >= OperationList::kFirstLiteralSlot && right != kZero) {
          // x / c is at most 2^left / 2^(least - 1).
          const int least = leastExponentOf(literals_[p.right - OperationList::kFirstLiteralSlot]);
          result = left == kZero ? kZero : left - least + 1;
        } else {
          result = kUnbounded;
        }
        break;
      default:
        return false;
    }
    bounds_[k] = std::clamp(result, kZero, kUnbounded);
  }
  return true;
}

}  // namespace sumlet
