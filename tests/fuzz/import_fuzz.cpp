// The importer and the library builder on any file, SysEx or MIDI: a few
// lines whatever it holds, every single taken fit for a library, and a
// library that the program's loader takes with every patch and in which
// check finds no problem; and, taking every record to be looked at, multis
// too.
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "librarian/content/library_build.h"
#include "librarian/content/library_check.h"
#include "librarian/import/sysex_input.h"
#include "midi/midi_status.h"
#include "patch_library/library.h"
#include "support/memory_files.h"

using namespace vorquill;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes contents(reinterpret_cast<const char*>(data), size);
  for (const bool accept : {false, true}) {
    const tool::SysexContents found = tool::readSysex(contents, {accept});
    // Kept lines, a summary of skipped bytes or of no SysEx, the count line.
    FUZZ_CHECK(found.notices.lines().size() <= static_cast<std::size_t>(tool::NoticeList::kKept) + 3);
    // Every record takes 87 bytes and a checksum byte of the file.
    FUZZ_CHECK(found.singles.size() <= size / 88);
    for (const tool::FoundSingle& single : found.singles) {
      FUZZ_CHECK(single.record.size() == 87);
      FUZZ_CHECK(single.location >= 0 && single.location <= 127);
      FUZZ_CHECK(single.offset < size);
      for (const char c : single.record) FUZZ_CHECK(midi::isData(static_cast<std::uint8_t>(c)));
      for (std::size_t i = 0; i < 10; ++i) {
        FUZZ_CHECK(static_cast<std::uint8_t>(single.record[i]) >= 0x20 && single.record[i] != 0x7F);
      }
    }
    tool::BuildOptions options;
    options.acceptBadChecksums = accept;
    options.skipDuplicates = accept;
    const tool::BuildResult built = tool::buildLibrary({{"fuzz.mid", contents}}, options);
    FUZZ_CHECK(built.patchCount <= static_cast<int>(found.singles.size()));
    FUZZ_CHECK(accept || built.patchCount == static_cast<int>(found.singles.size()));
    FUZZ_CHECK(built.problemCount == found.notices.count(tool::Notice::Kind::problem));
    if (built.patchCount == 0) continue;
    testing::MemoryFileSystem files;
    files.setFile(libraryFormat::dataFileName, built.image.data);
    files.setFile(libraryFormat::indexFileName, built.image.index);
    const Library library = loadLibrary(files);
    FUZZ_CHECK(library.patchCount == built.patchCount);
    // Lines and records keep one order: each patch sends its own record.
    const std::vector<int> sent = recordsOfPatches(library, 1, library.patchCount);
    for (int k = 1; k <= library.patchCount; ++k) FUZZ_CHECK(sent[static_cast<std::size_t>(k - 1)] == k);
    // What build writes, check takes.
    FUZZ_CHECK(tool::checkLibrary(files).problemCount == 0);
  }
  // Taken to be looked at: every record a send would take, and the multis,
  // each whole and where the K1 has it.
  tool::ImportRules everyRecord;
  everyRecord.everyRecord = true;
  const tool::SysexContents all = tool::readSysex(contents, everyRecord);
  FUZZ_CHECK(all.notices.lines().size() <= static_cast<std::size_t>(tool::NoticeList::kKept) + 3);
  FUZZ_CHECK(all.singles.size() >= tool::readSysex(contents, {true}).singles.size());
  FUZZ_CHECK(all.singles.size() * 88 + all.multis.size() * 76 <= size);
  for (const tool::FoundMulti& multi : all.multis) {
    FUZZ_CHECK(multi.record.size() == 75);
    FUZZ_CHECK(multi.location >= 0 && multi.location < 64);
    FUZZ_CHECK(multi.offset < size);
  }
  return 0;
}
