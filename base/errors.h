#pragma once

#include <exception>
#include <string>

namespace sumlet {

// Root of every error the calculator raises; carries only its message text.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }

 private:
  std::string message_;
};

#define SUMLET_DECLARE_EXCEPTION(Name) \
  class Name : public Exception {      \
   public:                             \
    using Exception::Exception;        \
  };

// Conversion and arithmetic faults, worded in the program's language (see base/texts.h).
SUMLET_DECLARE_EXCEPTION(EConvertError)
SUMLET_DECLARE_EXCEPTION(EInvalidOp)
SUMLET_DECLARE_EXCEPTION(EZeroDivide)
SUMLET_DECLARE_EXCEPTION(EOverflow)
SUMLET_DECLARE_EXCEPTION(EDivByZero)

}  // namespace sumlet
