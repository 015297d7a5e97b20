#pragma once

#include <array>
#include <string>

namespace sumlet {

// What the calculator's controls hold at the moment it is read: the toolbar toggles, the
// option and the variable panel's fields. Read anew at every use, never kept.
struct FormState {
  bool dec = true;    // toolbar "dec"
  bool hex = false;   // toolbar "hex"
  bool bin = false;   // toolbar "bin"
  bool sepa = false;  // option "出力はカンマ区切り"
  bool culc = true;   // toolbar "計算優先": plain Enter evaluates
  // Panel fields A, B, C, X, Y, Z (variables a, c, y, z, m, n).
  std::array<std::string, 6> fields{"0", "0", "0", "0", "0", "0"};
  std::string min = "0";
  std::string max = "0";
  // Digits after the point of a fraction's result line ("= 0.500000"); no control sets it.
  int decimals = 6;
};

}  // namespace sumlet
