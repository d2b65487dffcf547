// The dumps and notices restore takes from any file: each dump is whole,
// where the file has it (a dump stamped memory 02 with the card's 01
// instead), all MIDI data between its framing bytes, with every checksum
// right; the notices are a few lines and a count, each for bytes of its own
// but the note on each dump stamped 02.
#include <string>

#include "fuzz_check.h"
#include "k1/sysex.h"
#include "librarian/import/dump_file.h"

using namespace vorquill;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes contents(reinterpret_cast<const char*>(data), size);
  const tool::DumpFileContents found = tool::readDumpFile(contents);
  std::size_t end = 0;  // of the dump before
  std::size_t taken = 0;
  std::size_t stampedTwo = 0;
  for (const tool::FileDump& dump : found.dumps) {
    FUZZ_CHECK(dump.offset >= end);
    Bytes asInTheFile = dump.message;
    if (dump.header.stampedTwo) {
      ++stampedTwo;
      FUZZ_CHECK(dump.message[sysex::kMemoryOffset] == sysex::kCard);
      asInTheFile[sysex::kMemoryOffset] = static_cast<char>(sysex::kCardStampedTwo);
    }
    FUZZ_CHECK(contents.compare(dump.offset, dump.message.size(), asInTheFile) == 0);
    FUZZ_CHECK(sysex::isWhole(dump.message, dump.header));
    FUZZ_CHECK(sysex::identify(dump.message).kind == dump.header.kind);
    for (std::size_t i = 1; i + 1 < dump.message.size(); ++i) {
      FUZZ_CHECK(static_cast<unsigned char>(dump.message[i]) < 0x80);
    }
    const auto records = sysex::dumpRecords(dump.message, dump.header);
    FUZZ_CHECK(!records.empty());
    for (const auto& record : records) FUZZ_CHECK(record.checksumOk());
    end = dump.offset + dump.message.size();
    taken += dump.message.size();
  }

  using Kind = tool::Notice::Kind;
  const auto lines = found.notices.lines();
  // The kept lines, the one note of the bytes skipped, the count.
  FUZZ_CHECK(lines.size() <= static_cast<std::size_t>(tool::NoticeList::kKept) + 2);
  const auto counted = static_cast<std::size_t>(found.notices.count(Kind::note) + found.notices.count(Kind::problem));
  FUZZ_CHECK(found.notices.count(Kind::warning) == 0);
  // Every notice is about bytes that no dump and no other notice took.
  FUZZ_CHECK(counted + taken <= size + stampedTwo);
  FUZZ_CHECK(lines.empty() == (counted == 0));
  std::size_t problemLines = 0;
  for (const tool::Notice& line : lines) {
    FUZZ_CHECK(!line.text.empty() && line.text.size() < 200);
    if (line.kind == Kind::problem) ++problemLines;
  }
  FUZZ_CHECK((problemLines > 0) == (found.notices.count(Kind::problem) > 0));
  return 0;
}
