#include "common/numeric_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vorquill {
namespace {

struct ValueCase {
  std::string text;
  double value;
};

TEST(NumericValue, ReadsTextsAsNumbers) {
  const ValueCase cases[] = {
      // radix numbers
      {"&H1F", 31},
      {"&h1f", 31},
      {"&b101", 5},
      {"&o17", 15},
      {"&Q17", 15},
      {"&17", 15},  // no base letter: octal, the digit counts
      {"&", 0},     // no digit
      {"&H", 0},
      {"&8", 0},       // 8 is no octal digit
      {"&HFFFF", -1},  // unsigned 16 bits read as signed
      {"&H7FFF", 32767},
      {"&H10000", 0},  // beyond 16 bits
      {"&b102", 2},    // stops at the first non-digit
      {"&HG", 0},
      // decimal numbers
      {" 12", 12},
      {"\t\n 7", 7},
      {"-3.5", -3.5},
      {"+4", 4},
      {"1E3", 1000},
      {"1e-2", 0.01},
      {"2D2", 200},
      {".5", 0.5},
      {"2.5", 2.5},
      {"1E", 0},  // exponent letter without a digit
      {"1E+", 0},
      {"1Ex", 0},
      {"E5", 0},  // no digit before the exponent
      {".", 0},
      {"-", 0},
      {"x", 0},
      {"", 0},
      {"12ab", 12},  // the rest is ignored
      {"3 4", 3},    // blanks are skipped only in front
      {"1.5.5", 1.5},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(numericValue(c.text), c.value) << "text \"" << c.text << "\"";
  }
}

TEST(NumericValue, NumbersBeyondADoubleLeaveEveryRange) {
  const std::string manyDigits(400, '9');
  const std::pair<std::string, double> cases[] = {
      {"1E999", INFINITY},
      {"-1E999", -INFINITY},
      {"1E-999", 0.0},
      {manyDigits, INFINITY},                     // no exponent, still too large
      {"0." + std::string(400, '0') + "1", 0.0},  // too small
      {manyDigits + "E-395", 1e5},                // large digits, small exponent: in range
      {"0.00" + manyDigits + "E999", INFINITY},
      {std::string(400, '0') + "E999", 0.0},  // zero stays zero
      {"1E99999999999999999999", INFINITY},
  };
  for (const auto& [text, value] : cases) {
    if (std::isinf(value)) {
      EXPECT_EQ(numericValue(text), value) << text.substr(0, 30);
    } else {
      EXPECT_NEAR(numericValue(text), value, value * 1e-9) << text.substr(0, 30);
    }
  }
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  const std::pair<double, double> cases[] = {
      {2.5, 2},   {3.5, 4}, {0.5, 0}, {1.5, 2},   {-0.5, 0}, {-1.5, -2},
      {-2.5, -2}, {0.6, 1}, {0.4, 0}, {-3.6, -4}, {16, 16},
  };
  for (const auto& [value, rounded] : cases) {
    EXPECT_EQ(roundHalfEven(value), rounded) << "value " << value;
  }
}

}  // namespace
}  // namespace vorquill
