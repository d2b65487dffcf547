// The readings of typed text: numbers and K1 location codes.
#include <cmath>
#include <string_view>

#include "common/numeric_value.h"
#include "fuzz_check.h"
#include "k1/location.h"

using namespace vorquill;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes text(reinterpret_cast<const char*>(data), size);
  const double value = numericValue(text);
  FUZZ_CHECK(!std::isnan(value));
  const double rounded = roundHalfEven(value);
  FUZZ_CHECK(std::isinf(value) || std::fabs(rounded - value) <= 0.5);
  if (std::isfinite(value)) FUZZ_CHECK(rounded == std::floor(rounded));
  std::size_t skip = 0;
  while (skip < text.size() && (text[skip] == ' ' || text[skip] == '\t' || text[skip] == '\n')) ++skip;
  if (skip < text.size() && text[skip] == '&')
    FUZZ_CHECK(value >= -32768 && value <= 32767 && value == std::floor(value));

  if (const auto location = parseLocation(text)) {
    FUZZ_CHECK(*location >= 0 && *location <= 127);
    FUZZ_CHECK(parseLocation(formatLocation(*location)) == location);
    FUZZ_CHECK(text.size() >= 3);
  }
  return 0;
}
