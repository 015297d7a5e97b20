#pragma once

// Sticky floating-point fault flags (invalid operation, division by zero, overflow).
// The evaluator reads them once per evaluation; on x86 that is two cheap register reads
// instead of the C library's full environment save and restore.

#include <cfenv>

namespace sumlet::fp {

inline constexpr unsigned kInvalid = 1;
inline constexpr unsigned kZeroDivide = 2;
inline constexpr unsigned kOverflow = 4;

#if defined(__x86_64__) || defined(__i386__)

// Both units keep IE in bit 0, ZE in bit 2 and OE in bit 3.
inline unsigned FromStatusBits(unsigned bits) {
  return ((bits & 0x01) ? kInvalid : 0u) | ((bits & 0x04) ? kZeroDivide : 0u) |
         ((bits & 0x08) ? kOverflow : 0u);
}

// The x87 unit alone: enough for code that does nothing but x87 arithmetic.
inline unsigned X87Faults() {
  unsigned short x87;
  asm volatile("fnstsw %0" : "=am"(x87)::"memory");
  return FromStatusBits(x87);
}

// Both units: library functions may raise their flags in SSE code.
inline unsigned Faults() {
  unsigned int sse;
  asm volatile("stmxcsr %0" : "=m"(sse)::"memory");
  return X87Faults() | FromStatusBits(sse);
}

// The flags of both units as they stand, to be put back after work whose own flags must not
// show: the caller's flags decide how the next evaluation looks for faults.
struct FaultState {
  unsigned short x87;
  unsigned int sse;
};

inline FaultState SaveFaults() {
  FaultState state;
  asm volatile("fnstsw %0" : "=am"(state.x87)::"memory");
  asm volatile("stmxcsr %0" : "=m"(state.sse)::"memory");
  return state;
}

// Each unit gets back its own flags.
inline void RestoreFaults(const FaultState& state) {
  struct {
    unsigned short control, unused1, status, unused2;
    unsigned int rest[5];
  } environment;
  asm volatile("fnstenv %0" : "=m"(environment)::"memory");
  environment.status =
      static_cast<unsigned short>((environment.status & ~0x3f) | (state.x87 & 0x3f));
  asm volatile("fldenv %0" ::"m"(environment) : "memory");
  unsigned int sse;
  asm volatile("stmxcsr %0" : "=m"(sse)::"memory");
  sse = (sse & ~0x3fu) | (state.sse & 0x3fu);
  asm volatile("ldmxcsr %0" ::"m"(sse) : "memory");
}

#else

struct FaultState {
  std::fexcept_t flags;
};

inline FaultState SaveFaults() {
  FaultState state;
  std::fegetexceptflag(&state.flags, FE_ALL_EXCEPT);
  return state;
}

inline void RestoreFaults(const FaultState& state) {
  std::fesetexceptflag(&state.flags, FE_ALL_EXCEPT);
}

inline unsigned Faults() {
  int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  return ((raised & FE_INVALID) ? kInvalid : 0u) | ((raised & FE_DIVBYZERO) ? kZeroDivide : 0u) |
         ((raised & FE_OVERFLOW) ? kOverflow : 0u);
}

inline unsigned X87Faults() {
  return Faults();
}

#endif

inline void ClearFaults() {
  std::feclearexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
}

// Makes sure a value has really been computed (and has raised its flags) before the
// next flag read; the compiler may otherwise move the arithmetic past it.
template <class T>
inline void Settle(const T& value) {
  asm volatile("" ::"m"(value));
}

}  // namespace sumlet::fp
