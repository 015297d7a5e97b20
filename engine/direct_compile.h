#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/operation_list.h"

namespace sumlet {

// The compile in one pass: reads the text once, left to right, and writes the operation list
// straight away, with constant sub-expressions folded. It takes the lines that the text
// rewriting compile (TMathsParser) accepts, and gives them exactly its values; a text it is
// not sure of (anything that fails, an odd name, a typed marker) it declines, and the
// rewriting compile decides. That keeps every error and its message, which name the
// rewriting's own slot tokens, as they are.
class DirectCompile {
 public:
  // A variable's name as the compile replaces it, in the order of replacement.
  struct Name {
    std::string lowered;
    int slot;
  };

  // The names to read, longest first; `readable` is false when one of them holds anything
  // but letters, which only the rewriting compile reads right.
  void SetNames(std::vector<Name> names, bool readable);

  // Whether the text was compiled into `list`. When false, `list` may be half written.
  bool Compile(std::string_view source, OperationList& list);

 private:
  // An operand: constant ref, known at compile time, or a slot (0: zero, 1 ... 8: a
  // variable) or the result of pending operation -ref. (The constants stay in their own
  // table: an 80-bit value is slow to copy.)
  struct Value {
    std::int32_t ref;
    bool isConstant;
  };
  // Pending operation k's operands, in the encoding of Value::ref (literals are slots too).
  struct Pending {
    Opcode opcode;
    std::int8_t sign;  // of a fused operation: the product's
    std::int32_t left;
    std::int32_t right;
    // A multiplication fused with the addition or subtraction of a third operand.
    bool fused = false;
    std::int8_t addendSign = 1;
    std::int32_t addend = 0;
  };
  // An operator or an open bracket on the stack.
  struct Operator {
    std::int8_t level;  // place in the precedence order; kOpen for a bracket
    std::int8_t sign;
    std::int16_t function;  // the bracket's function row, or -1
  };

  bool CompileText(std::string_view source, OperationList& list);
  bool ReadWord(std::string_view source, std::size_t& i);
  Value Constant(long double value);
  bool PushOperand(Value value);
  bool PushNumber(std::string_view run);
  void TakeSign();
  bool PushOperator(int level);
  bool Open(int function);
  bool Close(bool outer);
  void ReduceTo(int level);
  Value Emit(Opcode opcode, int sign, const Value& left, const Value& right);
  bool Fuse(Opcode opcode, int sign, const Value& left, const Value& right);
  std::int32_t Materialise(const Value& value);
  bool Write(OperationList& list);
  bool FaultsShowInResult();

  bool readable_ = false;
  std::vector<Name> names_;
  std::array<std::int8_t, 26> singleLetter_{};  // the slot a one-letter word names, or 0

  // Reused from line to line, so that an ordinary line allocates nothing.
  std::vector<Value> values_;
  std::vector<Operator> operators_;
  std::vector<Pending> pending_;
  std::vector<long double> constants_;
  std::vector<long double> literals_;
  std::vector<bool> literalsSmall_;  // within the double range
  std::vector<int> bounds_;
  std::string word_;
  bool expectOperand_ = true;
  bool atBracketStart_ = true;
  bool signAllowed_ = false;  // a minus now is the sign of the operator before it
  // What the rewriting compile would need: its literal slots and operations.
  std::size_t rewritingSlots_ = 0;
  // Whether that list would have an operation other than the four basic ones.
  bool libraryOperations_ = false;
  unsigned foldFault_ = 0;
  // Whether the list holds a constant beyond the double range, which it converts.
  bool largeConstant_ = false;
  // The first literal beyond the double range, whose conversion to double overflows.
  std::optional<long double> overflowingLiteral_;
};

}  // namespace sumlet
