#include "engine/operation_list.h"

#include <cmath>
#include <new>
#include <string>

#include "base/errors.h"
#include "base/texts.h"
#include "engine/extended_math.h"
#include "engine/fp_fault_flags.h"
#include "engine/functions.h"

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
  // A product and a sum fused, of three operands: the product's and the third operand's
  // signs. They read no earlier result.
  kMulAdd,
  kMulSub,
  kNegMulAdd,
  kNegMulSub,
  kPower,
  kShl,
  kShr,
  kAnd,
  kOr,
  kRem,
  kXor,
  // Then one per row of the function table.
  kFirstFunction,
};

// The bit that marks a negated operand on the codes whose sign is not folded.
constexpr std::uint8_t kNegate = 0x80;
static_assert(kFirstFunction + kFunctionCount <= kNegate);

// The floating-point faults raised so far, once `value` has been computed.
unsigned FaultsOf(const long double& value) {
  fp::Settle(value);
  return fp::Faults();
}

// Every operation but the four basic ones, kept out of line so that the hot loop stays small.
[[gnu::noinline]] long double ApplyOther(std::uint8_t code, long double left, long double right,
                                         unsigned& fault) {
  using namespace xmath;
  const long double signedRight = (code & kNegate) ? -right : right;
  switch (code & ~kNegate) {
    case kPower:
      return Power(left, signedRight);
    case kShl:
    case kShr: {
      // Three steps, each of which may fault: 2^R, the product or quotient, the conversion.
      // The first fault decides, as the hardware would trap there, so the flags are looked at
      // after each step. (Flags left by an earlier operation stop the shift as well; any
      // fault sends the evaluation to its checked run, which clears them before each step.)
      const long double scale = Power(2.0L, signedRight);
      if (const unsigned raised = FaultsOf(scale)) {
        fault |= raised;
        return 0.0L;
      }
      const long double scaled = (code & ~kNegate) == kShl ? left * scale : left / scale;
      if (const unsigned raised = FaultsOf(scaled)) {
        fault |= raised;
        return 0.0L;
      }
      return static_cast<long double>(Truncate(scaled, fault));
    }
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
    default:
      return kFunctions[code - kFirstFunction].evaluate(left, fault);
  }
}

// One operation of the list.
[[gnu::always_inline]] inline long double Apply(std::uint8_t code, long double left,
                                                long double right, unsigned& fault) {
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
      return ApplyOther(code, left, right, fault);
  }
}

bool IsFused(std::uint8_t code) {
  return code >= kMulAdd && code <= kNegMulSub;
}

// (±left·right) ± addend, rounded twice, as the two operations it stands for.
[[gnu::always_inline]] inline long double ApplyFused(std::uint8_t code, long double left,
                                                     long double right, long double addend) {
  const long double product = left * right;
  switch (code) {
    case kMulAdd:
      return product + addend;
    case kMulSub:
      return product - addend;
    case kNegMulAdd:
      return addend - product;
    default:
      return -product - addend;
  }
}

// The code of an opcode with its sign folded in.
[[gnu::always_inline]] inline std::uint8_t CodeFor(Opcode opcode, int sign) {
  const bool negative = sign < 0;
  auto signedCode = [negative](Code code) {
    return static_cast<std::uint8_t>(negative ? (code | kNegate) : code);
  };
  switch (opcode) {
    case Opcode::kAddition:
      return negative ? kSub : kAdd;
    case Opcode::kSubtraction:
      return negative ? kAdd : kSub;
    case Opcode::kMultiplication:
      return negative ? kMulNeg : kMul;
    case Opcode::kDivision:
      return negative ? kDivNeg : kDiv;
    case Opcode::kPower:
      return signedCode(kPower);
    case Opcode::kLeftShift:
      return signedCode(kShl);
    case Opcode::kRightShift:
      return signedCode(kShr);
    case Opcode::kAnd:
      return signedCode(kAnd);
    case Opcode::kOr:
      return signedCode(kOr);
    case Opcode::kRemainder:
      return signedCode(kRem);
    case Opcode::kXor:
      return signedCode(kXor);
    default:  // a function, which takes no sign
      return static_cast<std::uint8_t>(kFirstFunction + static_cast<int>(opcode) -
                                       static_cast<int>(Opcode::kFirstFunction));
  }
}

// The evaluator keeps the two newest live results in registers, latest and saved: an operand
// that is one of them is taken from there, and a result is written to its slot only when it
// must leave the registers before it is read. An 80-bit value stored and at once loaded again
// costs more than the arithmetic itself. Other operands come from the double table
// (variables, and literals that a double holds exactly: cheaper to load) or from the
// extended table.
enum OperandKind : std::uint8_t { kLatest, kSaved, kDouble, kExtended };
constexpr int kOperandKinds = 4;

// What an operation does with its result besides making it the latest: also write it to its
// slot, move the latest before it to saved (when that is still to be read), or both.
enum After : std::uint8_t { kKeep, kStore, kShift, kStoreShift };
constexpr int kAfters = 4;

// Handler numbers of the evaluator: the six basic operations by operand kinds and what comes
// after, then the other operations.
constexpr int kBasicHandlers = (kDivNeg + 1) * kOperandKinds * kOperandKinds * kAfters;

// A fused operation's three operands are all of the tables.
constexpr int kFusedHandlers = (kNegMulSub - kMulAdd + 1) * 2 * 2 * 2 * kAfters;

constexpr int HandlerFor(std::uint8_t code, OperandKind leftKind, OperandKind rightKind,
                         After after, OperandKind extraKind = kDouble) {
  if (code <= kDivNeg)
    return ((code * kOperandKinds + leftKind) * kOperandKinds + rightKind) * kAfters + after;
  if (code >= kMulAdd && code <= kNegMulSub) {
    auto table = [](OperandKind kind) { return kind == kExtended ? 1 : 0; };
    return kBasicHandlers +
           ((((code - kMulAdd) * 2 + table(leftKind)) * 2 + table(rightKind)) * 2 +
            table(extraKind)) *
               kAfters +
           after;
  }
  return kBasicHandlers + kFusedHandlers + after;
}

inline long double FetchOperand(OperandKind kind, int slot, long double latest, long double saved,
                                const long double* slots, const double* doubles) {
  switch (kind) {
    case kLatest:
      return latest;
    case kSaved:
      return saved;
    case kDouble:
      return doubles[slot];
    case kExtended:
      break;
  }
  return slots[slot];
}

}  // namespace

struct OperationList::Operation {
  std::uint16_t handler;  // the evaluator's entry for code, operand kinds and what comes after
  std::uint8_t code;
  OperandKind leftKind;
  OperandKind rightKind;
  After after;
  std::uint16_t left;
  std::uint16_t right;
  std::uint16_t result;
  std::uint16_t extra;  // a fused operation's third operand
  OperandKind extraKind;
};

OperationList::OperationList()
    : slots_(Allocate<long double>()),
      doubles_(Allocate<double>()),
      operations_(Allocate<Operation>()) {}

template <class T>
OperationList::Table<T> OperationList::Allocate() {
  void* memory = std::calloc(kSlots, sizeof(T));
  if (memory == nullptr) throw std::bad_alloc();
  return Table<T>(static_cast<T*>(memory));
}

void OperationList::Start(int resultBase) {
  count_ = 0;
  resultBase_ = resultBase;
  callsLibrary_ = false;
  constant_ = 0;
  plusZero_ = false;
  usedVariables_ = 0;
}

void OperationList::Set(int k, Opcode opcode, int sign, int left, int right) {
  Operation& op = operations_[k - 1];
  op = Operation{};
  op.code = CodeFor(opcode, sign);
  op.left = static_cast<std::uint16_t>(left);
  op.right = static_cast<std::uint16_t>(right);
  op.result = static_cast<std::uint16_t>(ResultSlot(k));
}

void OperationList::SetFused(int k, int productSign, int left, int right, int addendSign,
                             int addend) {
  Operation& op = operations_[k - 1];
  op = Operation{};
  op.code = productSign > 0 ? (addendSign > 0 ? kMulAdd : kMulSub)
                            : (addendSign > 0 ? kNegMulAdd : kNegMulSub);
  op.left = static_cast<std::uint16_t>(left);
  op.right = static_cast<std::uint16_t>(right);
  op.extra = static_cast<std::uint16_t>(addend);
  op.result = static_cast<std::uint16_t>(ResultSlot(k));
}

void OperationList::Clear() {
  Start(0);
}

void OperationList::FinishConstant(double value) {
  Start(0);
  constant_ = value;
}

void OperationList::Fold(Opcode opcode, int sign, const long double& left, const long double& right,
                         long double& result, unsigned& fault) {
  result = Apply(CodeFor(opcode, sign), left, right, fault);
}

void OperationList::Finish(int count, bool plusZero, bool allFlags, bool faultsShowInResult) {
  count_ = count;
  plusZero_ = plusZero;
  readsFlags_ = !faultsShowInResult;
  callsLibrary_ = allFlags;
  usedVariables_ = 0;
  auto kindOf = [this](int slot) {
    if (slot <= kVariableSlots) return kDouble;
    if (slot < resultBase_) {
      const double narrow = static_cast<double>(slots_[slot]);
      if (static_cast<long double>(narrow) == slots_[slot]) {
        doubles_[slot] = narrow;
        return kDouble;
      }
    }
    return kExtended;
  };
  // Every result is read exactly once. The two registers follow the operations: each result
  // becomes the latest; the latest before it moves to saved while it is still to be read, and
  // a result that leaves both registers unread is written to its slot at once. (A function's
  // unused right operand is slot 0, which no result occupies.)
  int latest = -1;  // the operation whose result each register holds, or -1
  int saved = -1;
  for (int k = 0; k < count_; ++k) {
    Operation& op = operations_[k];
    op.after = kKeep;
    if (op.code > kNegMulSub) callsLibrary_ = true;
    bool readsLatest = false;
    bool readsSaved = false;
    auto resultKind = [&](int slot) {
      const int producer = slot - resultBase_ - 1;
      if (producer == latest) {
        readsLatest = true;
        return kLatest;
      }
      if (producer == saved) {
        readsSaved = true;
        return kSaved;
      }
      operations_[producer].after =
          static_cast<After>(operations_[producer].after | kStore);  // read from its slot
      return kExtended;
    };
    for (const int slot : {op.left, op.right, op.extra}) {
      if (slot >= 1 && slot <= kVariableSlots) usedVariables_ |= 1u << slot;
    }
    op.extraKind = kindOf(op.extra);
    op.leftKind = op.left > resultBase_ ? resultKind(op.left) : kindOf(op.left);
    op.rightKind = op.right > resultBase_ ? resultKind(op.right) : kindOf(op.right);
    const bool latestLive = latest >= 0 && !readsLatest;
    const bool savedLive = saved >= 0 && !readsSaved;
    if (latestLive) {
      if (savedLive) {
        operations_[saved].after = static_cast<After>(operations_[saved].after | kStore);
      }
      op.after = static_cast<After>(op.after | kShift);
      saved = latest;
    } else if (!savedLive) {
      saved = -1;
    }
    latest = k;
  }
  for (int k = 0; k < count_; ++k) {
    Operation& op = operations_[k];
    op.handler = static_cast<std::uint16_t>(
        HandlerFor(op.code, op.leftKind, op.rightKind, op.after, op.extraKind));
  }
}

// One switch entry per basic operation, operand kinds and what comes after, so that the
// operands are fetched without tests and the two newest results stay in registers. (With
// computed gotos the compiler would spill those registers to memory.) The entries are listed
// once and expanded into cases numbered as HandlerFor numbers them.
#define SUMLET_FETCH_kLatest(side) latest
#define SUMLET_FETCH_kSaved(side) saved
#define SUMLET_FETCH_kDouble(side) static_cast<long double>(doubles[op->side])
#define SUMLET_FETCH_kExtended(side) slots[op->side]
#define SUMLET_AFTER_kKeep
#define SUMLET_AFTER_kStore slots[op->result] = value;
#define SUMLET_AFTER_kShift saved = latest;
#define SUMLET_AFTER_kStoreShift \
  slots[op->result] = value;     \
  saved = latest;
#define SUMLET_CASE(code, expression, lk, rk, after) \
  case HandlerFor(code, lk, rk, after): {            \
    const long double l = SUMLET_FETCH_##lk(left);   \
    const long double r = SUMLET_FETCH_##rk(right);  \
    const long double value = expression;            \
    SUMLET_AFTER_##after latest = value;             \
    break;                                           \
  }
#define SUMLET_AFTERS(M, code, expression, lk, rk) \
  M(code, expression, lk, rk, kKeep)               \
  M(code, expression, lk, rk, kStore)              \
  M(code, expression, lk, rk, kShift)              \
  M(code, expression, lk, rk, kStoreShift)
#define SUMLET_FUSED_CASE(code, lk, rk, xk, after)                                                \
  case HandlerFor(code, lk, rk, after, xk): {                                                     \
    const long double value = ApplyFused(code, SUMLET_FETCH_##lk(left), SUMLET_FETCH_##rk(right), \
                                         SUMLET_FETCH_##xk(extra));                               \
    SUMLET_AFTER_##after latest = value;                                                          \
    break;                                                                                        \
  }
#define SUMLET_FUSED_AFTERS(code, lk, rk, xk) \
  SUMLET_FUSED_CASE(code, lk, rk, xk, kKeep)  \
  SUMLET_FUSED_CASE(code, lk, rk, xk, kStore) \
  SUMLET_FUSED_CASE(code, lk, rk, xk, kShift) \
  SUMLET_FUSED_CASE(code, lk, rk, xk, kStoreShift)
#define SUMLET_FUSED(code)                                 \
  SUMLET_FUSED_AFTERS(code, kDouble, kDouble, kDouble)     \
  SUMLET_FUSED_AFTERS(code, kDouble, kDouble, kExtended)   \
  SUMLET_FUSED_AFTERS(code, kDouble, kExtended, kDouble)   \
  SUMLET_FUSED_AFTERS(code, kDouble, kExtended, kExtended) \
  SUMLET_FUSED_AFTERS(code, kExtended, kDouble, kDouble)   \
  SUMLET_FUSED_AFTERS(code, kExtended, kDouble, kExtended) \
  SUMLET_FUSED_AFTERS(code, kExtended, kExtended, kDouble) \
  SUMLET_FUSED_AFTERS(code, kExtended, kExtended, kExtended)
// An operation never reads the same register twice.
#define SUMLET_KINDS(M, code, expression)                \
  SUMLET_AFTERS(M, code, expression, kLatest, kSaved)    \
  SUMLET_AFTERS(M, code, expression, kLatest, kDouble)   \
  SUMLET_AFTERS(M, code, expression, kLatest, kExtended) \
  SUMLET_AFTERS(M, code, expression, kSaved, kLatest)    \
  SUMLET_AFTERS(M, code, expression, kSaved, kDouble)    \
  SUMLET_AFTERS(M, code, expression, kSaved, kExtended)  \
  SUMLET_AFTERS(M, code, expression, kDouble, kLatest)   \
  SUMLET_AFTERS(M, code, expression, kDouble, kSaved)    \
  SUMLET_AFTERS(M, code, expression, kDouble, kDouble)   \
  SUMLET_AFTERS(M, code, expression, kDouble, kExtended) \
  SUMLET_AFTERS(M, code, expression, kExtended, kLatest) \
  SUMLET_AFTERS(M, code, expression, kExtended, kSaved)  \
  SUMLET_AFTERS(M, code, expression, kExtended, kDouble) \
  SUMLET_AFTERS(M, code, expression, kExtended, kExtended)

double OperationList::Evaluate() {
  double result;
  if (RunFast(result)) return result;
  return EvaluateChecked();
}

bool OperationList::TryEvaluate(double& result) {
  if ((nonFinite_ & usedVariables_) != 0) return false;
  return RunFast(result);
}

inline bool OperationList::RunFast(double& out) {
  if (count_ == 0) {
    out = constant_;
    return true;
  }
  long double* const slots = slots_.get();
  const double* const doubles = doubles_.get();
  unsigned fault = 0;
  long double latest = 0;
  long double saved = 0;
  for (const Operation *op = operations_.get(), *end = op + count_; op != end; ++op) {
    switch (op->handler) {
      SUMLET_KINDS(SUMLET_CASE, kAdd, l + r)
      SUMLET_KINDS(SUMLET_CASE, kSub, l - r)
      SUMLET_KINDS(SUMLET_CASE, kMul, l * r)
      SUMLET_KINDS(SUMLET_CASE, kMulNeg, -(l * r))
      SUMLET_KINDS(SUMLET_CASE, kDiv, l / r)
      SUMLET_KINDS(SUMLET_CASE, kDivNeg, -(l / r))
      SUMLET_FUSED(kMulAdd)
      SUMLET_FUSED(kMulSub)
      SUMLET_FUSED(kNegMulAdd)
      SUMLET_FUSED(kNegMulSub)
      default: {
        const long double l = FetchOperand(op->leftKind, op->left, latest, saved, slots, doubles);
        const long double r = FetchOperand(op->rightKind, op->right, latest, saved, slots, doubles);
        const long double value = Apply(op->code, l, r, fault);
        if (op->after & kStore) slots[op->result] = value;
        if (op->after & kShift) saved = latest;
        latest = value;
      }
    }
  }
  if (plusZero_) latest += 0.0L;
  const double result = static_cast<double>(latest);
  fp::Settle(result);
  // Faults are looked for once; only when there is one is the faulting operation found.
  // Flags raised elsewhere before this call cost one checked run, which clears them.
  if (readsFlags_) fault |= callsLibrary_ ? fp::Faults() : fp::X87Faults();
  if (fault != 0 || !std::isfinite(result)) return false;
  out = result;
  return true;
}

#undef SUMLET_FETCH_kLatest
#undef SUMLET_FETCH_kSaved
#undef SUMLET_FETCH_kDouble
#undef SUMLET_FETCH_kExtended
#undef SUMLET_AFTER_kKeep
#undef SUMLET_AFTER_kStore
#undef SUMLET_AFTER_kShift
#undef SUMLET_AFTER_kStoreShift
#undef SUMLET_CASE
#undef SUMLET_AFTERS
#undef SUMLET_KINDS
#undef SUMLET_FUSED_CASE
#undef SUMLET_FUSED_AFTERS
#undef SUMLET_FUSED

double OperationList::EvaluateChecked() {
  auto raise = [](unsigned fault, long double value) {
    fp::ClearFaults();
    if (fault & (fp::kInvalid | xmath::kIntInvalid)) {
      throw EInvalidOp(texts::Toolkit(texts::ToolkitText::kInvalidOp));
    }
    if (fault & fp::kZeroDivide) throw EZeroDivide(texts::Toolkit(texts::ToolkitText::kZeroDivide));
    if (fault & fp::kOverflow) throw EOverflow(texts::Toolkit(texts::ToolkitText::kOverflow));
    if (fault & xmath::kIntDivide) throw EDivByZero(texts::Toolkit(texts::ToolkitText::kDivByZero));
    // An infinite or NaN variable value carries no flag of its own.
    if (std::isnan(value)) throw EInvalidOp(texts::Toolkit(texts::ToolkitText::kInvalidOp));
    throw EOverflow(texts::Toolkit(texts::ToolkitText::kOverflow));
  };

  long double* const slots = slots_.get();
  const double* const doubles = doubles_.get();
  long double latest = 0;
  long double saved = 0;
  for (const Operation *op = operations_.get(), *end = op + count_; op != end; ++op) {
    const long double l = FetchOperand(op->leftKind, op->left, latest, saved, slots, doubles);
    const long double r = FetchOperand(op->rightKind, op->right, latest, saved, slots, doubles);
    fp::ClearFaults();
    unsigned fault = 0;
    const long double value =
        IsFused(op->code)
            ? ApplyFused(op->code, l, r,
                         FetchOperand(op->extraKind, op->extra, latest, saved, slots, doubles))
            : Apply(op->code, l, r, fault);
    fp::Settle(value);
    fault |= fp::Faults();
    if (fault != 0 || !std::isfinite(value)) raise(fault, value);
    if (op->after & kStore) slots[op->result] = value;
    if (op->after & kShift) saved = latest;
    latest = value;
  }
  fp::ClearFaults();
  const double result = static_cast<double>(latest);
  fp::Settle(result);
  const unsigned fault = fp::Faults();
  if (fault != 0 || !std::isfinite(result)) raise(fault, latest);
  // The flag came from outside the evaluation after all.
  return result;
}

}  // namespace sumlet
