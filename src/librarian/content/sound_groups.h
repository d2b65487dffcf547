#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "k1/patch_fields.h"

namespace vorquill::tool {

// What a record sounds like, as one value per parameter of the table: every
// field but the name, of each source, with "none" where the record holds no
// value for it (the coarse tune of a source with key track off, whose byte
// is its fixed key). Bits no parameter uses play no part. Two records of one
// key hold the same sound however they are named.
using SoundKey = Bytes;
SoundKey soundKey(PatchKind kind, std::string_view record);

// The parameters (parameterName's names) in which two keys of `kind`
// differ, or, once more than `most` are found, the first most + 1 of them.
std::vector<std::string> soundDifferences(PatchKind kind, const SoundKey& a, const SoundKey& b, std::size_t most);

// A sound that several records hold: their indexes in the order given.
struct SameSound {
  std::vector<int> members;
};
// Two sounds that differ in a few parameters: the first members of two
// groups (indexes into the records given), and the parameters.
struct NearSounds {
  int a = 0;
  int b = 0;
  std::vector<std::string> differences;
};
struct SoundSearch {
  std::vector<SameSound> same;   // groups of two or more, by their first member
  std::vector<NearSounds> near;  // by a, then b
};

// The records (all of `kind`; an empty one takes no part) that hold one
// sound, and with `near` above 0 the sounds that differ in at most `near`
// parameters. Same sounds are found by their key at once; near ones by the
// pigeonhole rule: two keys that differ in at most `near` values agree in
// one of near + 1 parts of them wholly, so only sounds that share a part
// are compared, which for a small `near` is a small share of the pairs.
SoundSearch findSounds(PatchKind kind, const std::vector<std::string_view>& records, int near = 0);

}  // namespace vorquill::tool
