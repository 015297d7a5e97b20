#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/direct_compile.h"
#include "engine/engine_errors.h"
#include "engine/operation_list.h"

namespace sumlet {

// The expression engine: SetExpression compiles a text into a flat operation list over a
// table of 80-bit values; GetDoubleValue runs that list with the current variable values.
// One instance is shared by all callers and is not re-entrant.
class TMathsParser {
 public:
  static constexpr int kVariables = 8;
  // A slot token has four digits, so no slot above 9999 can be named.
  static constexpr int kMaxSlot = 9999;
  static constexpr int kFirstLiteralSlot = 10;
  static constexpr int kIntegrationPoints = 1001;

  TMathsParser();
  ~TMathsParser();
  TMathsParser(const TMathsParser&) = delete;
  TMathsParser& operator=(const TMathsParser&) = delete;

  // Compiles. On failure nothing stays compiled: GetDoubleValue then returns 0 and
  // Expression reads "", as on a new component.
  void SetExpression(const std::string& text);
  // Evaluates the compiled expression; never returns an infinity or NaN.
  double GetDoubleValue() {
    if (!compiledDirectly_) return operations_.Evaluate();
    double value;
    if (operations_.TryEvaluate(value)) return value;
    return EvaluateRewritten();
  }

  // Published properties.
  double V1() const { return operations_.Variable(1); }
  double V2() const { return operations_.Variable(2); }
  double V3() const { return operations_.Variable(3); }
  double V4() const { return operations_.Variable(4); }
  double V5() const { return operations_.Variable(5); }
  double V6() const { return operations_.Variable(6); }
  double V7() const { return operations_.Variable(7); }
  double V8() const { return operations_.Variable(8); }
  void SetV1(double v) { operations_.SetVariable(1, v); }
  void SetV2(double v) { operations_.SetVariable(2, v); }
  void SetV3(double v) { operations_.SetVariable(3, v); }
  void SetV4(double v) { operations_.SetVariable(4, v); }
  void SetV5(double v) { operations_.SetVariable(5, v); }
  void SetV6(double v) { operations_.SetVariable(6, v); }
  void SetV7(double v) { operations_.SetVariable(7, v); }
  void SetV8(double v) { operations_.SetVariable(8, v); }
  const std::string& V1Name() const { return names_[0]; }
  const std::string& V2Name() const { return names_[1]; }
  const std::string& V3Name() const { return names_[2]; }
  const std::string& V4Name() const { return names_[3]; }
  const std::string& V5Name() const { return names_[4]; }
  const std::string& V6Name() const { return names_[5]; }
  const std::string& V7Name() const { return names_[6]; }
  const std::string& V8Name() const { return names_[7]; }
  void SetV1Name(std::string n) { SetVariableName(1, std::move(n)); }
  void SetV2Name(std::string n) { SetVariableName(2, std::move(n)); }
  void SetV3Name(std::string n) { SetVariableName(3, std::move(n)); }
  void SetV4Name(std::string n) { SetVariableName(4, std::move(n)); }
  void SetV5Name(std::string n) { SetVariableName(5, std::move(n)); }
  void SetV6Name(std::string n) { SetVariableName(6, std::move(n)); }
  void SetV7Name(std::string n) { SetVariableName(7, std::move(n)); }
  void SetV8Name(std::string n) { SetVariableName(8, std::move(n)); }
  // The same by index 1 ... 8, for callers that loop over the variables.
  double Variable(int index) const { return operations_.Variable(CheckedIndex(index)); }
  void SetVariable(int index, double v) { operations_.SetVariable(CheckedIndex(index), v); }
  const std::string& VariableName(int index) const { return names_.at(index - 1); }
  void SetVariableName(int index, std::string n) {
    names_.at(index - 1) = std::move(n);
    namesChanged_ = true;
  }

  // 1 Japanese, anything else English: the engine's own messages and its help. A new
  // engine starts in the program's language (texts::ProgramLanguage).
  int Language() const { return language_; }
  void SetLanguage(int language) { language_ = static_cast<std::int8_t>(language); }
  // The text of the compiled expression (write through SetExpression).
  const std::string& Expression() const { return expression_; }
  double Value() { return GetDoubleValue(); }

  // Message of the engine exception raised last.
  const std::string& LastMessage() const { return lastMessage_; }

  // Functions.
  double Erfc(double x) const;

  // Numerical methods on an expression in the variable named by V1Name.
  double f(double x);
  double FindRoot(const std::string& expression, double x1, double x2, double tolerance);
  double Integrate(const std::string& expression, double a, double b, int n);
  double FindOptimumValue(const std::string& expression, double a, double b, double tolerance,
                          int direction);
  // Halvings after FindRoot, evaluations after FindOptimumValue.
  int IterationCount() const { return iterationCount_; }

  // Variable detection.
  void DetectVariables(const std::string& expression, const std::string& excludedNames);
  static std::string GetValueName(const std::string& text);

  // Help. The owner may install a presenter (a message box); without one the text goes
  // to standard output.
  using HelpPresenter = std::function<void(const std::string& text)>;
  void SetHelpPresenter(HelpPresenter presenter) { helpPresenter_ = std::move(presenter); }
  std::string HelpText() const;
  void ShowHelp() const;

  static int CountString(const std::string& pattern, const std::string& text);

  // For the tests that hold the one-pass compile against the rewriting one: with `only`, every
  // text goes through the rewriting compile. Whether the last text compiled in one pass.
  void SetRewritingOnly(bool only) { rewritingOnly_ = only; }
  bool CompiledDirectly() const { return compiledDirectly_; }

 private:
  static int CheckedIndex(int index) {
    if (index < 1 || index > kVariables) throw std::out_of_range("variable index");
    return index;
  }

  void ClearCompiled();

  // The compile, step by step.
  void Compile(const std::string& source);
  void CompileByRewriting(const std::string& source);
  double EvaluateRewritten();
  void PrepareLiteralScan();
  void RefuseTooManyLiterals(std::string_view source);
  std::size_t PlanTextCapacity(std::string_view source) const;
  void NormaliseText(const std::string& source, std::string& text);
  void CheckBracketCounts(const std::string& text);
  static void RemoveCommas(std::string& text);
  static void ShortenOperators(std::string& text);
  static void InsertLeadingZeros(std::string& text);
  static void MarkFunctionsAndPi(std::string& text);
  void MarkVariables(std::string& text);
  int MoveNumbersToSlots(std::string& text);
  void CheckCharacters(const std::string& text);
  void ReduceBrackets(std::string& text, int firstResultSlot);
  char* ReduceBracket(char* begin, char* end);
  char* ReduceOperator(char* begin, char* end, char character, Opcode opcode);
  void ReleaseLargeText();
  void SortLengthOfVariable();
  void PrepareNames();
  int NextOperation();
  [[noreturn]] void RaiseTooLong();
  // Engine errors also leave their text in the last message.
  template <class E>
  [[noreturn]] void RaiseEngineError(std::string message) {
    lastMessage_ = message;
    throw E(std::move(message));
  }

  OperationList operations_;
  // The compile in one pass, and whether operations_ holds its list. Its faults are found
  // on the rewriting compile's list, made when one is raised.
  DirectCompile direct_;
  bool compiledDirectly_ = false;
  bool rewritingOnly_ = false;
  std::unique_ptr<OperationList> rewritten_;
  bool rewrittenReady_ = false;
  // The list the rewriting compile writes.
  OperationList* target_ = &operations_;
  int buildCounter_ = 0;

  std::array<std::string, kVariables> names_;
  std::array<std::int8_t, kVariables> substitutionRank_{};
  // What the compile prepared of the names, again after any of them was set.
  struct PreparedName {
    std::string lowered;
    std::uint32_t letters = 0;  // bit i: letter 'a' + i occurs
    bool substitutable = false;
  };
  bool namesChanged_ = true;
  std::array<PreparedName, kVariables> prepared_;
  std::array<int, kVariables> substitutionOrder_{};
  // What each source byte is to the count of literals, for the names as prepared.
  enum class LiteralByte : std::uint8_t { kSeparator, kRun, kRemoved, kOpen, kStop };
  std::array<LiteralByte, 256> literalBytes_{};
  // False when a name may start inside a run or an operator and change the literals there.
  bool literalsCountable_ = true;
  std::int8_t language_ = 0;
  std::string expression_;
  std::string lastMessage_;
  int iterationCount_ = 0;
  HelpPresenter helpPresenter_;

  // The text being compiled; its buffer is kept for the next line.
  std::string text_;
};

}  // namespace sumlet
