#pragma once

#include <array>
#include <cstdint>

#include "common/bytes.h"

namespace vorquill {

// A family of sounds: a 6-byte section field and eight names of at most 6
// characters.
struct PatchFamily {
  const char* section;
  std::array<const char*, 8> names;
};
// Twelve families, piano to effects.
const std::array<PatchFamily, 12>& patchFamilies();

// An 87-byte K1 single named `name` (blank padded to 10) with plausible
// parameters drawn from `seed`: every byte MIDI data, the same bytes for the
// same name and seed.
Bytes plausibleSingle(const Bytes& name, std::uint32_t seed);
// A 75-byte K1 multi likewise, its sections layered over singles 0-63.
Bytes plausibleMulti(const Bytes& name, std::uint32_t seed);

}  // namespace vorquill
