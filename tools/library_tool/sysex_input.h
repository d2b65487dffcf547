#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "notice.h"

namespace vorquill::tool {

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
