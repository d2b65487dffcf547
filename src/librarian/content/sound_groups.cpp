/*
 * Turns each record into a fixed-length key of its parameter values and compares keys to find
 * equal and nearly equal sounds. findSounds first groups equal keys through a hash map, then, if
 * asked for near sounds, compares one key for each group. Value i of a key belongs to entry i of
 * positionsOf, and the building, comparing and naming of values all rest on that shared order, so
 * only keys of one kind can be compared.
 */
#include "librarian/content/sound_groups.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "librarian/content/patch_settings.h"

namespace vorquill::tool {
namespace {

// Each parameter's value takes two bytes of a key: the stored value + 1
// (a wave goes up to 255), or 0 where the record holds none.
constexpr std::size_t kValueBytes = 2;
constexpr int kByteBits = 8;
constexpr int kByteMask = 0xFF;

// What one value of a key stands for. It points into the table patchFields gives, which must stay
// in place for the whole run, because positionsOf keeps these lists in statics.
struct Position {
  const PatchField* field;
  int instance;
};

std::vector<Position> makePositions(PatchKind kind) {
  std::vector<Position> positions;
  for (const PatchField& field : patchFields(kind)) {
    if (field.shown == Shown::name) continue;
    for (int instance = 0; instance < field.place.instances; ++instance) positions.push_back({&field, instance});
  }
  return positions;
}

const std::vector<Position>& positionsOf(PatchKind kind) {
  static const std::vector<Position> single = makePositions(PatchKind::single);
  static const std::vector<Position> multi = makePositions(PatchKind::multi);
  return kind == PatchKind::single ? single : multi;
}

bool sameValue(const SoundKey& a, const SoundKey& b, std::size_t position) {
  const std::size_t at = position * kValueBytes;
  return a.compare(at, kValueBytes, b, at, kValueBytes) == 0;
}

}  // namespace

SoundKey soundKey(PatchKind kind, std::string_view record) {
  const std::vector<Position>& positions = positionsOf(kind);
  // Starts as zeros, so a value skipped below reads as "none" without being written.
  SoundKey key(positions.size() * kValueBytes, '\0');
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const Position& at = positions[i];
    if (!holdsValue(*at.field, record, at.instance)) continue;
    // Adding 1 keeps a stored 0 apart from "none": 0 becomes the bytes 0, 1 and 255 becomes 1, 0.
    const int value = rawValue(*at.field, record, at.instance) + 1;
    key[i * kValueBytes] = static_cast<char>(value >> kByteBits);
    key[i * kValueBytes + 1] = static_cast<char>(value & kByteMask);
  }
  return key;
}

std::vector<std::string> soundDifferences(PatchKind kind, const SoundKey& a, const SoundKey& b, std::size_t most) {
  const std::vector<Position>& positions = positionsOf(kind);
  std::vector<std::string> names;
  // The test is <=, so the list can grow to one more than `most`: with 2, the search stops after
  // the third name, which tells the caller the limit was passed.
  for (std::size_t i = 0; i < positions.size() && names.size() <= most; ++i) {
    if (!sameValue(a, b, i)) names.push_back(parameterName(*positions[i].field, positions[i].instance));
  }
  return names;
}

SoundSearch findSounds(PatchKind kind, const std::vector<std::string_view>& records, int near) {
  const auto size = static_cast<std::size_t>(patchRecordSize(kind));
  std::vector<SoundKey> keys;             // of each sound, in the order first found
  std::vector<std::vector<int>> holders;  // the records of each sound
  std::unordered_map<SoundKey, std::size_t> soundOf;
  for (std::size_t r = 0; r < records.size(); ++r) {
    // Skipped records still count in `r`, so the indexes in the result fit the caller's list.
    if (records[r].size() != size) continue;
    SoundKey key = soundKey(kind, records[r]);
    // The map takes a copy of the key, which leaves `key` free to be moved into `keys` below. For
    // a sound already met, emplace changes nothing and found->second is its number.
    const auto [found, isNew] = soundOf.emplace(key, keys.size());
    if (isNew) {
      keys.push_back(std::move(key));
      holders.emplace_back();
    }
    holders[found->second].push_back(static_cast<int>(r));
  }
  SoundSearch search;
  for (const std::vector<int>& members : holders) {
    if (members.size() > 1) search.same.push_back({members});
  }
  if (near <= 0 || keys.size() < 2) return search;

  // The values of each sound, for comparing them fast.
  const std::size_t values = positionsOf(kind).size();
  // Joining each pair of key bytes into one number makes a comparison of two values a single
  // integer test.
  std::vector<std::vector<std::uint16_t>> valuesOf(keys.size());
  for (std::size_t sound = 0; sound < keys.size(); ++sound) {
    valuesOf[sound].resize(values);
    for (std::size_t i = 0; i < values; ++i) {
      valuesOf[sound][i] =
          static_cast<std::uint16_t>(static_cast<unsigned char>(keys[sound][i * kValueBytes]) << kByteBits |
                                     static_cast<unsigned char>(keys[sound][i * kValueBytes + 1]));
    }
  }
  const auto most = static_cast<std::size_t>(near);
  const auto differing = [&](std::size_t a, std::size_t b, std::size_t from, std::size_t to) {
    std::size_t count = 0;
    for (std::size_t i = from; i < to; ++i) count += valuesOf[a][i] != valuesOf[b][i] ? 1 : 0;
    return count;
  };
  // The full count decides here; sharing a part only makes two sounds candidates. As the count is
  // at most `most`, the list of differences is complete.
  const auto tryPair = [&](std::size_t a, std::size_t b) {
    if (differing(a, b, 0, values) > most) return;
    search.near.push_back({holders[a].front(), holders[b].front(), soundDifferences(kind, keys[a], keys[b], most)});
  };
  const std::size_t parts = most + 1;
  // With more parts than values some parts would be empty and every key would agree in them, so
  // all pairs are simply tried.
  if (parts > values) {
    for (std::size_t a = 0; a < keys.size(); ++a) {
      for (std::size_t b = a + 1; b < keys.size(); ++b) tryPair(a, b);
    }
  } else {
    // Spreads the values evenly with no gap or overlap: 10 values in 3 parts start at 0, 3 and 6,
    // and the last part ends at 10.
    const auto partStart = [&](std::size_t part) { return values * part / parts; };
    for (std::size_t part = 0; part < parts; ++part) {
      const std::size_t first = partStart(part) * kValueBytes;
      const std::size_t length = partStart(part + 1) * kValueBytes - first;
      std::unordered_map<Bytes, std::vector<std::size_t>> sharing;
      for (std::size_t s = 0; s < keys.size(); ++s) sharing[keys[s].substr(first, length)].push_back(s);
      for (const auto& [piece, sounds] : sharing) {
        for (std::size_t i = 0; i < sounds.size(); ++i) {
          for (std::size_t j = i + 1; j < sounds.size(); ++j) {
            // Each pair once: in the first part they agree in.
            bool earlier = false;
            // A pair that agrees in parts 0 and 2 is tried in part 0 and passed over in part 2, so
            // it is not reported twice.
            for (std::size_t before = 0; before < part && !earlier; ++before) {
              earlier = differing(sounds[i], sounds[j], partStart(before), partStart(before + 1)) == 0;
            }
            if (!earlier) tryPair(sounds[i], sounds[j]);
          }
        }
      }
    }
  }
  // The hash map yields its groups in no fixed order, so the sort is what makes the result
  // repeatable.
  std::sort(search.near.begin(), search.near.end(),
            [](const NearSounds& x, const NearSounds& y) { return std::pair(x.a, x.b) < std::pair(y.a, y.b); });
  return search;
}

}  // namespace vorquill::tool
