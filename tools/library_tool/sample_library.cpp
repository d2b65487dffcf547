#include "sample_library.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "k1/single_record.h"
#include "library/library.h"
#include "library_writer.h"

namespace vorquill::tool {
namespace {

struct SampleSection {
  const char* field;                 // the 6-byte section field
  std::array<const char*, 8> bases;  // names of at most 6 characters
};

// clang-format off
const std::array<SampleSection, 12> kSections = {{
    {"Piano ", {"Grand", "Bright", "Mellow", "Honky", "Uprght", "Stage", "Tines", "Ballad"}},
    {"Keys  ", {"EPiano", "Clav", "Harpsi", "Celest", "Vibes", "Marimb", "Wurly", "Toy"}},
    {"Organ ", {"Jazz", "Gospel", "Church", "Combo", "Reed", "Perc", "Drawbr", "Rotor"}},
    {"String", {"Ensmbl", "Violin", "Cello", "Pizz", "Tremlo", "Octave", "Slow", "Bowed"}},
    {"Brass ", {"Horns", "Trumpt", "Tromb", "Tuba", "Stab", "Swell", "Fanfar", "Muted"}},
    {"Reed  ", {"Sax", "Oboe", "Clarin", "Flute", "Pan", "Bassn", "Harmon", "Shakuh"}},
    {"Bass  ", {"Finger", "Pick", "Slap", "Fretls", "Synth", "Acoust", "Moog", "Sub"}},
    {"Lead  ", {"Saw", "Square", "Sync", "Whistl", "Solo", "Mono", "Chiff", "Wire"}},
    {"Pad   ", {"Warm", "Glass", "Choir", "Sweep", "Halo", "Dream", "Dusk", "Aether"}},
    {"Bells ", {"Chime", "Tubulr", "Glock", "Gamlan", "Crystl", "Music", "Tingle", "Carill"}},
    {"Perc  ", {"Kit", "Tom", "Conga", "Timpan", "Snare", "Cowbel", "Block", "Taiko"}},
    {"Effect", {"Wind", "Rain", "Space", "Laser", "Zap", "Ocean", "Noise", "Echo"}},
}};
// clang-format on

// Small, fixed generator so every sample library is the same.
class Generator {
 public:
  explicit Generator(std::uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {}
  int between(int low, int high) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return low + static_cast<int>(state_ % static_cast<std::uint32_t>(high - low + 1));
  }

 private:
  std::uint32_t state_;
};

Bytes sampleRecord(const Bytes& name, int patch) {
  using namespace k1Single;
  Generator random(static_cast<std::uint32_t>(patch));
  Bytes record(libraryFormat::recordSize, '\0');
  Bytes paddedName = name;
  paddedName.resize(libraryFormat::nameLength, ' ');
  record.replace(nameOffset, libraryFormat::nameLength, paddedName);
  const bool fourSources = random.between(0, 3) == 0;
  record[volumeOffset] = static_cast<char>(random.between(60, 99));
  record[modeOffset] = static_cast<char>(random.between(0, 2) | (fourSources ? 0x04 : 0x00));
  for (int i = modeOffset + 1; i < muteOffset; ++i)
    record[static_cast<std::size_t>(i)] = static_cast<char>(random.between(35, 65));
  record[muteOffset] = static_cast<char>(fourSources ? 0x00 : 0x0C);  // sources 3 and 4 off
  for (int i = firstSourceOffset; i < libraryFormat::recordSize; ++i) {
    record[static_cast<std::size_t>(i)] = static_cast<char>(random.between(0, 100));
  }
  return record;
}

}  // namespace

LibraryImage makeSampleLibrary(int count) {
  const int perSection = (count + static_cast<int>(kSections.size()) - 1) / static_cast<int>(kSections.size());
  std::vector<Bytes> lines = {
      "Vorquill sample library: " + std::to_string(count) + " K1 singles",
      "   No Sect.  Name       Mode  Sources  Volume",
      "----- ------ ---------- ----- -------  ------",
  };
  LibraryImage image;
  image.data.reserve(static_cast<std::size_t>(count) * libraryFormat::recordSize);
  for (int patch = 1; patch <= count; ++patch) {
    const int inSection = (patch - 1) % perSection;
    const SampleSection& section = kSections[static_cast<std::size_t>((patch - 1) / perSection)];
    const std::string base = section.bases[static_cast<std::size_t>(inSection) % section.bases.size()];
    const std::string name = base + " " + std::to_string(inSection / static_cast<int>(section.bases.size()) + 1);
    const Bytes record = sampleRecord(name, patch);
    const SingleSummary summary = summarizeSingle(record);
    image.data += record;
    IndexEntry entry;
    entry.number = patch;
    entry.section = section.field;
    entry.name = record.substr(0, libraryFormat::nameLength);
    char freeText[32];
    std::snprintf(freeText, sizeof freeText, "%-5s    %d       %2d", polyModeName(summary.polyMode), summary.sources,
                  summary.volume);
    entry.freeText = freeText;
    lines.push_back(formatPatchLine(entry));
  }
  image.index = indexFileContents(lines);
  return image;
}

}  // namespace vorquill::tool
