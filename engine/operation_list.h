#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace sumlet {

// Opcodes of the operation list: one per binary operator and one per function.
enum class Opcode : std::uint8_t {
  kPower = 1,
  kMultiplication = 2,
  kDivision = 3,
  kAddition = 4,
  kSubtraction = 5,
  kExp = 6,
  kLn = 7,
  kLog10 = 8,
  kSin = 9,
  kCos = 10,
  kTan = 11,
  kAbs = 12,
  kArcsin = 13,
  kArccos = 14,
  kArctan = 15,
  kErf = 16,
  kErfc = 17,
  kSqr = 18,
  kLeftShift = 19,
  kRightShift = 20,
  kAnd = 21,
  kOr = 22,
  kRemainder = 23,
  kXor = 24,
};

// The complementary error function by the rational approximation of Numerical Recipes'
// erfcc; its fractional error is below 1.2e-7.
double Erfc(double x);

// A compiled expression: a table of 80-bit values indexed by slot, and operations that each
// read one or two slots and write the next result slot. Slots 1 ... 8 hold the variables,
// the literals follow them, and operation k writes slot ResultSlot(k).
class OperationList {
 public:
  // A slot token has four digits.
  static constexpr int kSlots = 10000;
  static constexpr int kVariableSlots = 8;

  OperationList();

  double Variable(int slot) const { return doubles_[slot]; }
  void SetVariable(int slot, double value) { doubles_[slot] = value; }
  void SetLiteral(int slot, long double value) { slots_[slot] = value; }

  // A new list whose results follow the slots below `resultBase`.
  void Start(int resultBase);
  int ResultSlot(int k) const { return resultBase_ + k; }
  // Operation k, counted from 1; the sign belongs to the right operand (of a remainder, to
  // the left one), and a function's right slot is not read.
  void Set(int k, Opcode opcode, int sign, int left, int right);
  // Operations 1 ... count are complete and may be evaluated.
  void Finish(int count);
  // The empty list, which evaluates to 0.
  void Clear();

  // Runs the list with the current variables and returns the last result as a double; an
  // invalid operation, a division by zero or an overflow raises its error instead.
  double Evaluate();

 private:
  // One record per operation, as the evaluator reads it.
  struct Operation;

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
  // Whether the list calls the math library, whose faults may show in the SSE flags
  // instead of the x87 ones.
  bool callsLibrary_ = false;
};

}  // namespace sumlet
