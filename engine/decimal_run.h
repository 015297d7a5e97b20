#pragma once

#include <string_view>

namespace sumlet {

// The value of a number run of digits and points, rounded to the nearest extended value:
// "5.", ".5" and "." (which reads as 0) are accepted. Two or more points, or a value beyond
// the extended range, raise EConvertError "'run' は浮動小数点数ではありません".
long double ParseDecimalRun(std::string_view run);

}  // namespace sumlet
