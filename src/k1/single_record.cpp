#include "k1/single_record.h"

#include <stdexcept>

namespace vorquill {
namespace {

constexpr int kPolyModeMask = 0x03;
constexpr int kFourSourcesBit = 0x04;

}  // namespace

SingleSummary summarizeSingle(const Bytes& record) {
  if (record.size() <= static_cast<std::size_t>(k1Single::modeOffset)) {
    throw std::invalid_argument("record too short for a K1 single");
  }
  const auto mode = static_cast<unsigned char>(record[k1Single::modeOffset]);
  SingleSummary summary;
  summary.volume = static_cast<unsigned char>(record[k1Single::volumeOffset]);
  summary.polyMode = mode & kPolyModeMask;
  summary.sources = (mode & kFourSourcesBit) ? 4 : 2;
  return summary;
}

const char* polyModeName(int polyMode) {
  switch (polyMode) {
    case 0: return "Poly1";
    case 1: return "Poly2";
    case 2: return "Solo";
    default: return "Mode?";
  }
}

Bytes singleName(const Bytes& record) { return record.substr(k1Single::nameOffset, k1Single::nameLength); }

}  // namespace vorquill
