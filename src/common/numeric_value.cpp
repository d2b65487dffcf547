#include "common/numeric_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace vorquill {
namespace {

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return std::numeric_limits<int>::max();
}

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The text after "&".
double radixValue(std::string_view text) {
  int base = 8;
  std::size_t i = 0;
  if (!text.empty()) {
    switch (upperAscii(text[0])) {
      case 'B':
        base = 2;
        i = 1;
        break;
      case 'H':
        base = 16;
        i = 1;
        break;
      case 'O':
      case 'Q':
        base = 8;
        i = 1;
        break;
      default: break;  // no base letter: octal, and this byte is read as a digit
    }
  }
  std::uint32_t value = 0;
  std::size_t digits = 0;
  for (; i < text.size() && digitValue(text[i]) < base; ++i, ++digits) {
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digitValue(text[i]));
    if (value > 0xFFFF) return 0;
  }
  if (digits == 0) return 0;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

double decimalValue(std::string_view text) {
  std::string number;  // normalised for from_chars: digits "." digits "e" exponent
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The power of ten of the first digit that is not 0, to tell a number too
  // large for a double from one too small.
  long magnitude = 0;
  bool nonZero = false;
  std::size_t mantissaDigits = 0;
  for (; i < text.size() && isDecimalDigit(text[i]); ++i, ++mantissaDigits) {
    number += text[i];
    if (nonZero) ++magnitude;
    nonZero = nonZero || text[i] != '0';
  }
  if (i < text.size() && text[i] == '.') {
    number += '.';
    for (++i; i < text.size() && isDecimalDigit(text[i]); ++i, ++mantissaDigits) {
      number += text[i];
      if (!nonZero) --magnitude;
      nonZero = nonZero || text[i] != '0';
    }
  }
  if (mantissaDigits == 0) return 0;
  long exponentValue = 0;
  if (i < text.size() && (upperAscii(text[i]) == 'E' || upperAscii(text[i]) == 'D')) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    bool negativeExponent = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
      negativeExponent = text[j] == '-';
      exponent += text[j++];
    }
    if (j >= text.size() || !isDecimalDigit(text[j])) return 0;
    for (; j < text.size() && isDecimalDigit(text[j]); ++j) {
      exponent += text[j];
      exponentValue = std::min(exponentValue * 10 + (text[j] - '0'), 100000000L);
    }
    if (negativeExponent) exponentValue = -exponentValue;
    number += exponent;
  }
  double value = 0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large gives infinity (out of every caller's range), too small 0.
    value = nonZero && magnitude + exponentValue > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -value : value;
}

}  // namespace

double numericValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  text.remove_prefix(i);
  if (!text.empty() && text[0] == '&') return radixValue(text.substr(1));
  return decimalValue(text);
}

double roundHalfEven(double value) {
  if (!std::isfinite(value)) return value;
  // nearbyint rounds in the current mode, which is round-to-nearest-even
  // unless someone changed it; do it by hand to be independent of that.
  const double floorValue = std::floor(value);
  const double fraction = value - floorValue;
  if (fraction < 0.5) return floorValue;
  if (fraction > 0.5) return floorValue + 1;
  return std::fmod(floorValue, 2.0) == 0 ? floorValue : floorValue + 1;
}

}  // namespace vorquill
