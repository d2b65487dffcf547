#pragma once

#include <optional>
#include <string>
#include <utility>

namespace vorquill::tool {

// A whole number from `low` to `high` (at most 999999999) written in
// decimal digits only.
inline std::optional<int> wholeNumber(const std::string& text, int low, int high) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const int value = std::stoi(text);
  if (value < low || value > high) return std::nullopt;
  return value;
}

// N or FIRST-LAST, each a whole number from 1 to `high`: the first and the
// last (N twice), which may run backwards; nothing when either is no such
// number.
inline std::optional<std::pair<int, int>> wholeNumberRange(const std::string& text, int high) {
  const std::size_t dash = text.find('-');
  const auto first = wholeNumber(text.substr(0, dash), 1, high);
  const auto last = dash == std::string::npos ? first : wholeNumber(text.substr(dash + 1), 1, high);
  if (!first || !last) return std::nullopt;
  return std::make_pair(*first, *last);
}

}  // namespace vorquill::tool
