#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "library/library.h"
#include "notice.h"

namespace vorquill::tool {

// Sizes of the K1 System Exclusive messages a librarian saves.
namespace k1Sysex {
constexpr std::size_t headerLength = 8;  // F0 40 0n ff 00 03 ss pp|kk
constexpr auto singleDataLength = static_cast<std::size_t>(libraryFormat::recordSize);
constexpr std::size_t multiDataLength = 75;
constexpr std::size_t recordsPerBlock = 32;
constexpr std::size_t oneSingleLength = headerLength + singleDataLength + 2;                            // 97
constexpr std::size_t oneMultiLength = headerLength + multiDataLength + 2;                              // 85
constexpr std::size_t singleBlockLength = headerLength + recordsPerBlock * (singleDataLength + 1) + 1;  // 2825
constexpr std::size_t multiBlockLength = headerLength + recordsPerBlock * (multiDataLength + 1) + 1;    // 2441
}  // namespace k1Sysex

// A single record taken from a dump, with where the K1 kept it.
struct FoundSingle {
  Bytes record;      // the 87 data bytes
  int location = 0;  // 0-127: memory (0 internal, 1 card) * 64 + program
};

struct SysexContents {
  std::vector<FoundSingle> singles;  // in file order
  std::vector<Notice> notices;       // without the file's name
};

// The singles of a .syx file's bytes: one-program single dumps and single
// block dumps, in any mix. Records with a wrong checksum, a byte of 0x80 or
// more, or a control byte in the name are left out with a problem; multis
// and other messages are skipped with a note.
SysexContents readSysex(const Bytes& contents);

}  // namespace vorquill::tool
