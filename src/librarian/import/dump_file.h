#pragma once

#include <cstddef>
#include <vector>

#include "common/bytes.h"
#include "k1/sysex.h"
#include "librarian/base/notice.h"

namespace vorquill::tool {

// A whole K1 dump found in a file.
struct FileDump {
  Bytes message;
  std::size_t offset = 0;
  sysex::Header header;
};

struct DumpFileContents {
  std::vector<FileDump> dumps;  // single, multi and block dumps, in file order
  NoticeList notices;           // notes for what is skipped, problems for damaged dumps
};

// The K1 dumps of a .syx file's bytes, each whole, every record's checksum
// right and every byte MIDI data; a dump that is not is a problem. Other
// messages and bytes outside any message are skipped with a note. A dump
// stamped memory 02, as some editors write the card's, is the card's, with
// a note, and its message names memory 01 as the K1 takes it. Whatever
// the bytes, the time is linear in their number, the memory about what the
// dumps take, and the notices a few lines that count the rest.
DumpFileContents readDumpFile(const Bytes& contents);

// "singles IA1-ID8", "single IA5", "multi B3 of the card", ...
std::string dumpName(const sysex::Header& header);

}  // namespace vorquill::tool
