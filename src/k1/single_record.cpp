#include "k1/single_record.h"

#include <iterator>
#include <stdexcept>

namespace vorquill {
namespace {

// The listing's names, one for each poly mode of the table.
constexpr const char* kListedPolyModes[] = {"Poly1", "Poly2", "Solo"};
static_assert(std::size(kListedPolyModes) == std::size(kPolyModeNames));

}  // namespace

SingleSummary summarizeSingle(const Bytes& record) {
  if (record.size() <= static_cast<std::size_t>(k1Single::modeOffset)) {
    throw std::invalid_argument("record too short for a K1 single");
  }
  const PatchField& sourceMode = field(SingleParam::sourceMode);
  SingleSummary summary;
  summary.volume = rawValue(field(SingleParam::volume), record);
  summary.polyMode = rawValue(field(SingleParam::polyMode), record);
  summary.sources = shownNumber(sourceMode, rawValue(sourceMode, record));
  return summary;
}

const char* polyModeName(int polyMode) {
  if (!inRange(field(SingleParam::polyMode), polyMode)) return "Mode?";
  return kListedPolyModes[polyMode];
}

Bytes singleName(const Bytes& record) { return record.substr(k1Single::nameOffset, k1Single::nameLength); }

}  // namespace vorquill
