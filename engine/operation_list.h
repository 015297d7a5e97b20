#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace sumlet {

// Opcodes of the operation list: one per binary operator, then one per function (the row of
// the function table, engine/functions.h, counted from kFirstFunction).
enum class Opcode : std::uint8_t {
  kPower = 1,
  kMultiplication,
  kDivision,
  kAddition,
  kSubtraction,
  kLeftShift,
  kRightShift,
  kAnd,
  kOr,
  kRemainder,
  kXor,
  kFirstFunction,
};

// A compiled expression: a table of 80-bit values indexed by slot, and operations that each
// read one or two slots and write the next result slot. Slots 1 ... 8 hold the variables,
// the literals follow them, and operation k writes slot ResultSlot(k).
class OperationList {
 public:
  // A slot token has four digits.
  static constexpr int kSlots = 10000;
  static constexpr int kVariableSlots = 8;
  static constexpr int kFirstLiteralSlot = 10;

  OperationList();

  double Variable(int slot) const { return doubles_[slot]; }
  void SetVariable(int slot, double value) {
    doubles_[slot] = value;
    const unsigned bit = 1u << slot;
    nonFinite_ = std::isfinite(value) ? nonFinite_ & ~bit : nonFinite_ | bit;
  }
  void SetLiteral(int slot, long double value) { slots_[slot] = value; }

  // Operation k as (productSign·left·right) + addendSign·addend, the multiplication and the
  // addition or subtraction it stands for in one.
  void SetFused(int k, int productSign, int left, int right, int addendSign, int addend);
  // A new list whose results follow the slots below `resultBase`.
  void Start(int resultBase);
  int ResultSlot(int k) const { return resultBase_ + k; }
  // Operation k, counted from 1; the sign belongs to the right operand (of a remainder, to
  // the left one), and a function's right slot is not read.
  void Set(int k, Opcode opcode, int sign, int left, int right);
  // Operations 1 ... count are complete and may be evaluated. With `plusZero` a zero result
  // is +0, whatever the sign the last operation gave it; with `allFlags` the evaluation looks
  // at the flags of both units even where its own operations need only the x87's; with
  // `faultsShowInResult`, where every fault leaves the result infinite or NaN, it looks at
  // the result alone. (Reading the flags waits for every operation to finish.)
  void Finish(int count, bool plusZero = false, bool allFlags = false,
              bool faultsShowInResult = false);
  // A list without operations whose value is `value` (a double, finite).
  void FinishConstant(double value);
  // The empty list, which evaluates to 0.
  void Clear();

  // Runs the list with the current variables and returns the last result as a double; an
  // invalid operation, a division by zero or an overflow raises its error instead.
  double Evaluate();
  // The same without raising: false where Evaluate would look for the faulting operation,
  // and where a variable the list reads is not finite.
  bool TryEvaluate(double& result);

  // One operation on two values as the evaluator computes it. A fault shows in the hardware's
  // flags, or in `fault` where the hardware has none.
  static void Fold(Opcode opcode, int sign, const long double& left, const long double& right,
                   long double& result, unsigned& fault);

 private:
  // One record per operation, as the evaluator reads it.
  struct Operation;

  bool RunFast(double& result);
  double EvaluateChecked();

  // The tables come from calloc: zero pages that cost nothing until a slot is written,
  // which keeps a start-up of the command line quick.
  struct Free {
    void operator()(void* p) const { std::free(p); }
  };
  template <class T>
  using Table = std::unique_ptr<T[], Free>;
  template <class T>
  static Table<T> Allocate();

  Table<long double> slots_;
  Table<double> doubles_;
  Table<Operation> operations_;
  int count_ = 0;
  int resultBase_ = 0;
  double constant_ = 0;
  bool plusZero_ = false;
  bool readsFlags_ = true;
  // Bit i: variable slot i holds an infinity or NaN; bit i of usedVariables_: the list reads it.
  unsigned nonFinite_ = 0;
  unsigned usedVariables_ = 0;
  // Whether the list calls the math library, whose faults may show in the SSE flags
  // instead of the x87 ones.
  bool callsLibrary_ = false;
};

}  // namespace sumlet
