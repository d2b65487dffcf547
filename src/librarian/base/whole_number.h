#pragma once

#include <optional>
#include <string>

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

}  // namespace vorquill::tool
