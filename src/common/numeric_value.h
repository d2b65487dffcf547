#pragma once

#include <string_view>

namespace vorquill {

// The one reading of a typed text as a number: leading blanks, tabs and line
// feeds skipped; "&B", "&H", "&O"/"&Q" (or "&" alone: octal) radix numbers as
// signed 16-bit values; otherwise an optional sign, digits, an optional point
// and fraction and an optional E/D exponent. Reading stops at the first byte
// that does not fit; a text without a number gives 0.
double numericValue(std::string_view text);

// Rounds to the nearest whole number, halves to the even neighbour
// (2.5 gives 2, 3.5 gives 4).
double roundHalfEven(double value);

}  // namespace vorquill
