#include "sim/plausible_patches.h"

#include <algorithm>

#include "k1/multi_record.h"
#include "k1/single_record.h"

namespace vorquill {
namespace {

// clang-format off
const std::array<PatchFamily, 12> kFamilies = {{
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

// Small, fixed generator, so the same seed always gives the same patch.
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

Bytes named(const Bytes& name, int nameLength, int size) {
  Bytes record(static_cast<std::size_t>(size), '\0');
  Bytes padded = name;
  padded.resize(static_cast<std::size_t>(nameLength), ' ');
  record.replace(0, static_cast<std::size_t>(nameLength), padded);
  return record;
}

}  // namespace

const std::array<PatchFamily, 12>& patchFamilies() { return kFamilies; }

Bytes plausibleSingle(const Bytes& name, std::uint32_t seed) {
  using namespace k1Single;
  Generator random(seed);
  Bytes record = named(name, nameLength, recordSize);
  const bool fourSources = random.between(0, 3) == 0;
  record[volumeOffset] = static_cast<char>(random.between(60, 99));
  record[modeOffset] = static_cast<char>(random.between(0, 2) | (fourSources ? 0x04 : 0x00));
  for (int i = modeOffset + 1; i < muteOffset; ++i)
    record[static_cast<std::size_t>(i)] = static_cast<char>(random.between(35, 65));
  record[muteOffset] = static_cast<char>(fourSources ? 0x00 : 0x0C);  // sources 3 and 4 off
  for (int i = firstSourceOffset; i < recordSize; ++i) {
    record[static_cast<std::size_t>(i)] = static_cast<char>(random.between(0, 100));
  }
  return record;
}

Bytes plausibleMulti(const Bytes& name, std::uint32_t seed) {
  using namespace k1Multi;
  Generator random(seed);
  Bytes record = named(name, nameLength, recordSize);
  record[volumeOffset] = static_cast<char>(random.between(60, 99));
  const auto set = [&](int offset, int section, int value) {
    record[static_cast<std::size_t>(offset + section)] = static_cast<char>(value);
  };
  for (int section = 0; section < sections; ++section) {
    const int low = random.between(0, 60);
    set(singleOffset, section, random.between(0, 63));
    set(lowKeyOffset, section, low);
    set(highKeyOffset, section, std::min(127, low + random.between(12, 67)));
    set(modeOffset, section, random.between(0, 7));
    set(channelOffset, section, random.between(0, 15));
    set(transposeOffset, section, random.between(18, 30));
    set(tuneOffset, section, random.between(45, 55));
    set(levelOffset, section, random.between(50, 100));
  }
  return record;
}

}  // namespace vorquill
