// The library loader and the reads and lookups on it, on any pair of files:
// every input ends in a loaded library or in one of the start-up exits.
#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "common/errors.h"
#include "console/console.h"
#include "fuzz_check.h"
#include "patch_library/library.h"
#include "support/manual_clock.h"
#include "support/memory_files.h"
#include "support/scripted_backend.h"

using namespace vorquill;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool dataPresent = input.ConsumeIntegralInRange<int>(0, 15) != 0;
  const bool indexPresent = input.ConsumeIntegralInRange<int>(0, 15) != 0;
  const Bytes text = input.ConsumeBytesAsString(10);
  const Bytes dataFile =
      input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(0, input.remaining_bytes()));
  const Bytes indexFile = input.ConsumeRemainingBytesAsString();

  testing::MemoryFileSystem files;
  if (dataPresent) files.setFile(libraryFormat::dataFileName, dataFile);
  if (indexPresent) files.setFile(libraryFormat::indexFileName, indexFile);
  testing::ScriptedBackend backend;
  testing::ManualClock clock;
  Console console(backend, clock);
  console.locate(2, 17);
  try {
    const Library library = loadLibrary(files);
    FUZZ_CHECK(library.patchCount >= 0 && library.patchCount <= libraryFormat::maxPatchCount);
    FUZZ_CHECK(library.lineLength >= 2 && library.lineLength <= libraryFormat::maxLineLength);
    const auto tableSize = static_cast<std::size_t>(libraryFormat::slotSize) * (library.patchCount + 1);
    FUZZ_CHECK(library.dataNames.size() == tableSize);
    FUZZ_CHECK(library.indexNames.size() == tableSize);
    FUZZ_CHECK(library.indexNamesUpper.size() == tableSize);
    const std::vector<int> sent = recordsOfPatches(library, 1, library.patchCount);
    FUZZ_CHECK(sent.size() == static_cast<std::size_t>(library.patchCount));
    for (int k = 1; k <= library.patchCount; ++k) {
      // One patch alone, or all at once, by the same rule; a record found
      // bears the patch's name where the name cannot straddle two slots.
      const int record = sent[static_cast<std::size_t>(k - 1)];
      FUZZ_CHECK(library.recordOfPatch(k) == record);
      FUZZ_CHECK(record >= 0 && record <= library.patchCount);
      const Bytes patchName = Library::slotName(library.indexNames, k);
      if (record != 0 && patchName.find('\0') == Bytes::npos)
        FUZZ_CHECK(Library::slotName(library.dataNames, record) == patchName);
      FUZZ_CHECK(library.readIndexLine(k).size() <= static_cast<std::size_t>(library.lineLength));
      FUZZ_CHECK(library.readSectionField(k).size() <= 6);
      FUZZ_CHECK(library.readDataRecord(k).size() <= 87);
      // A name finds its own slot or an earlier one; one without NUL bytes
      // can only stand at the start of a slot.
      const Bytes name = Library::slotName(library.indexNames, k);
      const int found = findName(library.indexNames, name);
      FUZZ_CHECK(found >= 0 && found <= k);
      if (name.find('\0') == Bytes::npos)
        FUZZ_CHECK(found >= 1 && Library::slotName(library.indexNames, found) == name);
    }
    const int hit = searchNames(library.indexNamesUpper, text, 0);
    FUZZ_CHECK(hit >= 0 && hit <= library.patchCount);
    const int named = findName(library.dataNames, text);
    FUZZ_CHECK(named >= 0 && named <= library.patchCount + 1);
  } catch (const MissingFileError&) {
    FUZZ_CHECK(!dataPresent || !indexPresent);
  } catch (const LibraryRefused&) {
  } catch (const ProgramError&) {
    FUZZ_CHECK(dataFile.size() >= 2850773);  // the only program error a readable library can give
  }
  FUZZ_CHECK(files.openFiles() == 0);
  FUZZ_CHECK(console.screen().scrollCount() == 0);
  return 0;
}
