#include "k1/location.h"

#include "common/numeric_value.h"
#include "common/upper_case.h"
#include "flow/program.h"

namespace vorquill {
namespace {

const Bytes kGroupLetters = "IiEe";
const Bytes kBankLetters = "ABCD";
constexpr int kLastLocation = 127;

}  // namespace

std::optional<int> parseLocation(const Bytes& text) {
  const auto groupIndex = text.empty() ? Bytes::npos : kGroupLetters.find(text[0]);
  if (groupIndex == Bytes::npos) return std::nullopt;
  const auto bankIndex = text.size() < 2
                             ? Bytes::npos
                             : kBankLetters.find(static_cast<char>(upperCase(static_cast<unsigned char>(text[1]))));
  if (bankIndex == Bytes::npos) return std::nullopt;
  const double number = text.size() < 3 ? 0 : roundHalfEven(numericValue(text.substr(2)));
  if (!(number > 0 && number < 9)) return std::nullopt;
  return static_cast<int>(groupIndex) * 32 + static_cast<int>(bankIndex) * 8 + static_cast<int>(number) - 1;
}

Bytes formatLocation(int k1Program) {
  const int group = k1Program / 32;
  const int bank = (k1Program & 31) / 8;
  const int number = (k1Program & 7) + 1;
  return Bytes{kGroupLetters[static_cast<std::size_t>(group)], kBankLetters[static_cast<std::size_t>(bank)],
               static_cast<char>('0' + number)};
}

void formatLocation(Program& program) { program.locationText = formatLocation(program.k1Program); }

void showLocation(Program& program) {
  formatLocation(program);
  program.console.locate(6, program.locationColumn);
  program.console.printText(program.locationText);
}

void locationDown(Program& program) {
  if (program.k1Program > 0) --program.k1Program;
  showLocation(program);
}

void locationUp(Program& program) {
  if (program.k1Program < kLastLocation) ++program.k1Program;
  showLocation(program);
}

}  // namespace vorquill
