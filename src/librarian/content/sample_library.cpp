/*
 * Builds a whole library in memory, one patch at a time. Each patch number picks a family and a
 * name, plausibleSingle makes the record from them, and the index line is then derived from that
 * finished record, which keeps the data and the index in step.
 */
#include "librarian/content/sample_library.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "k1/single_record.h"
#include "librarian/content/library_list.h"
#include "patch_library/library.h"
#include "sim/plausible_patches.h"

namespace vorquill::tool {

LibraryImage makeSampleLibrary(int count) {
  const auto& families = patchFamilies();
  // Rounded up, so that the family index below stays in range: 10 patches over 4 families give 3
  // to a section, and patch 10 falls in family 9 / 3 = 3, the last.
  const int perSection = (count + static_cast<int>(families.size()) - 1) / static_cast<int>(families.size());
  std::vector<Bytes> lines = {
      "Vorquill sample library: " + k1SinglesCount(static_cast<std::size_t>(count)),
      "   No Sect.  Name       Mode  Sources  Volume",
      "----- ------ ---------- ----- -------  ------",
  };
  LibraryImage image;
  image.data.reserve(static_cast<std::size_t>(count) * libraryFormat::recordSize);
  for (int patch = 1; patch <= count; ++patch) {
    const int inSection = (patch - 1) % perSection;
    const PatchFamily& section = families[static_cast<std::size_t>((patch - 1) / perSection)];
    const std::string base = section.names[static_cast<std::size_t>(inSection) % section.names.size()];
    // The number goes up each time the section's names are used up: with 8 names, patches 0 to 7
    // of a section end in 1 and patch 8 is the first name again with 2.
    const std::string name = base + " " + std::to_string(inSection / static_cast<int>(section.names.size()) + 1);
    const Bytes record = plausibleSingle(name, static_cast<std::uint32_t>(patch));
    const SingleSummary summary = summarizeSingle(record);
    image.data += record;
    IndexEntry entry;
    entry.number = patch;
    entry.section = section.section;
    // Taken from the record rather than from `name`, so the index holds the very bytes the record
    // does.
    entry.name = record.substr(0, libraryFormat::nameLength);
    char freeText[32];
    std::snprintf(freeText, sizeof freeText, "%-5s    %d      ", polyModeName(summary.polyMode), summary.sources);
    entry.freeText = freeText + volumeColumn(summary.volume);
    lines.push_back(formatPatchLine(entry));
  }
  image.index = indexFileContents(lines);
  return image;
}

}  // namespace vorquill::tool
