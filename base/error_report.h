#pragma once

#include <string>

namespace sumlet {

// The application's default error report: a message box titled "Sumlet".
class ErrorReport {
 public:
  virtual ~ErrorReport() = default;
  virtual void ShowError(const std::string& text) = 0;
};

}  // namespace sumlet
