#include "k1/program_change.h"

#include <array>

#include "k1/sysex.h"
#include "midi/midi_status.h"

namespace vorquill::programChanges {
namespace {

constexpr int kPrograms = sysex::kSinglesPerMemory;  // the program numbers of singles
constexpr int kMultis = sysex::kLastMulti - sysex::kFirstMulti + 1;

}  // namespace

int awayFrom(const std::vector<int>& locations, const std::vector<int>& multis) {
  std::array<bool, kPrograms> written{};
  for (const int location : locations) written[static_cast<std::size_t>(singleProgram(location))] = true;
  const int last = singleProgram(locations.back());
  for (int step = 1; step <= kPrograms; ++step) {
    const int program = (last + step) % kPrograms;
    if (!written[static_cast<std::size_t>(program)]) return program;
  }
  std::array<bool, kMultis> multiWritten{};
  for (const int multi : multis) multiWritten[static_cast<std::size_t>(multi - sysex::kFirstMulti)] = true;
  for (int i = 0; i < kMultis; ++i) {
    if (!multiWritten[static_cast<std::size_t>(i)]) return sysex::kFirstMulti + i;
  }
  return sysex::kFirstMulti;
}

Bytes message(int program, int midiChannel) {
  return Bytes{static_cast<char>(midi::onChannel(midi::kProgramChange, midiChannel)), static_cast<char>(program)};
}

}  // namespace vorquill::programChanges
