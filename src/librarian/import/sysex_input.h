#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "k1/sysex.h"
#include "librarian/base/notice.h"

namespace vorquill::tool {

// A single record taken from a dump, with the slot its dump names.
struct FoundSingle {
  Bytes record;            // the 87 data bytes
  int location = 0;        // 0-127: memory (0 internal, 1 card) * 64 + program
  std::size_t offset = 0;  // of its message in the file
  int recordNo = 0;        // 1-32 in a block, 0 in a one-program dump
};

// A multi record taken from a dump, with the slot its dump names.
struct FoundMulti {
  Bytes record;            // the 75 data bytes
  int location = 0;        // 0-63: memory * 32 + multi, as formatMultiLocation takes it
  std::size_t offset = 0;  // of its message in the file
  int recordNo = 0;        // 1-32 in a block, 0 in a one-program dump
};

// "one-program single dump at offset 0", "single block dump at offset 97,
// record 3": where a message or notice says a record was.
std::string recordOrigin(const FoundSingle& single);

// The note on a dump stamped memory 02 that is read as the card's: "the
// single block dump at offset 0 is stamped memory 02, ...".
std::string stampedTwoNote(const sysex::Header& header, std::size_t offset);

struct ImportRules {
  bool acceptBadChecksums = false;  // keep such records, with a warning
  // For looking inside records rather than sending them: multis are taken
  // too, and every whole record is kept whatever its bytes, a wrong
  // checksum or a byte of 0x80 or more with a warning.
  bool everyRecord = false;
};

struct SysexContents {
  std::vector<FoundSingle> singles;  // in file order
  std::vector<FoundMulti> multis;    // in file order; with everyRecord only
  NoticeList notices;                // without the file's name
};

// The singles of a file's bytes: a .syx file, any concatenation of SysEx
// messages with other bytes between them, or a Standard MIDI File (told by
// its content) whose SysEx events hold the messages. One-program single
// dumps and single block dumps count, in any mix; records with a wrong
// checksum (unless accepted), a byte of 0x80 or more, or a control byte in
// the name are left out with a problem; multis, other messages and other
// instruments' dumps are skipped with a note; bytes outside whole messages
// and realtime bytes inside them are skipped with one note for the file.
// With everyRecord, multis are taken as singles are (see ImportRules).
// Time and memory grow linearly with the file's size, and the notices kept
// are few whatever it holds.
SysexContents readSysex(const Bytes& contents, const ImportRules& rules = {});

}  // namespace vorquill::tool
