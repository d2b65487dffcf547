#include "common/upper_case.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace vorquill {
namespace {

constexpr std::array<unsigned char, 256> makeUpperTable() {
  std::array<unsigned char, 256> table{};
  for (int byte = 0; byte < 256; ++byte) table[static_cast<std::size_t>(byte)] = static_cast<unsigned char>(byte);
  for (int byte = 'a'; byte <= 'z'; ++byte)
    table[static_cast<std::size_t>(byte)] = static_cast<unsigned char>(byte - 'a' + 'A');
  table[0x84] = 0x8E;  // ä Ä
  table[0x94] = 0x99;  // ö Ö
  table[0x81] = 0x9A;  // ü Ü
  table[0x82] = 0x90;  // é É
  table[0xA4] = 0xA5;  // ñ Ñ
  table[0x86] = 0x8F;  // å Å
  table[0x87] = 0x80;  // ç Ç
  return table;
}

constexpr std::array<unsigned char, 256> kUpper = makeUpperTable();

// a to z in eight bytes at once: 0x20 comes off every byte from 0x61 to 0x7A.
std::uint64_t upperAsciiWord(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  constexpr std::uint64_t high = 0x8080808080808080u;
  const std::uint64_t low7 = word & ~high;
  const std::uint64_t atLeastA = low7 + ones * (0x80 - 'a');
  const std::uint64_t beyondZ = low7 + ones * (0x80 - 'z' - 1);
  const std::uint64_t lower = atLeastA & ~beyondZ & ~word & high;
  return word - (lower >> 2);
}

}  // namespace

unsigned char upperCase(unsigned char byte) { return kUpper[byte]; }

Bytes upperCase(const Bytes& text) {
  Bytes result(text);
  upperCaseInPlace(result.data(), result.size());
  return result;
}

void upperCaseInPlace(char* bytes, std::size_t size) {
  // The name tables are large: a to z go eight bytes at a time, and the
  // table pass runs only when there are code page letters to change.
  std::uint64_t seen = 0;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    seen |= word;
    word = upperAsciiWord(word);
    std::memcpy(bytes + i, &word, 8);
  }
  for (; i < size; ++i) {
    seen |= static_cast<unsigned char>(bytes[i]);
    bytes[i] = static_cast<char>(kUpper[static_cast<unsigned char>(bytes[i])]);
  }
  if (seen & 0x8080808080808080u) {
    for (i = 0; i < size; ++i) bytes[i] = static_cast<char>(kUpper[static_cast<unsigned char>(bytes[i])]);
  }
}

}  // namespace vorquill
