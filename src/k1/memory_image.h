#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "k1/memory_transfer.h"

namespace vorquill {

// One place of the K1's memory that a dump writes: a single location 0-127
// (memory * 64 + pp), or a multi 0-63 (memory * 32 + pp - 64).
struct MemoryPlace {
  bool multi = false;
  int number = 0;

  bool operator==(const MemoryPlace& other) const { return multi == other.multi && number == other.number; }
  bool operator!=(const MemoryPlace& other) const { return !(*this == other); }
};

// "IA1", "eD8", "MA1", "EMD8".
Bytes placeCode(MemoryPlace place);
// The places of a whole K1 dump's records, in order; none for any other
// message.
std::vector<MemoryPlace> placesOf(const Bytes& dump);
// The places the dumps write, each once, in the order they first come.
std::vector<MemoryPlace> placesOf(const std::vector<Bytes>& dumps);
// The record (87 or 75 data bytes) the dumps leave in `place`: the last one
// written there; none when they do not write it.
std::optional<Bytes> recordFor(const std::vector<Bytes>& dumps, MemoryPlace place);
// Every record the dumps write to `place`, in order.
std::vector<Bytes> recordsFor(const std::vector<Bytes>& dumps, MemoryPlace place);
// The one-program dump that writes `record` to `place` alone.
Bytes oneDumpTo(MemoryPlace place, const Bytes& record, int midiChannel);
// The places whose records differ between `sent`, a dump, and `read`, the
// K1's answer to the request for what it writes, in order. Every place of
// `sent` differs when `read` is no dump of the same places.
std::vector<MemoryPlace> differingPlaces(const Bytes& sent, const Bytes& read);

// What dumps would write over, or what they wrote, as the K1 holds it: for
// each dump one of the same places (a block for a block, a one-program dump
// for a one-program dump), exactly as received.
struct ImageRead {
  std::vector<Bytes> dumps;
  Problem problem = Problem::none;
  std::size_t failed = 0;  // the dump whose places could not be read
  int attempts = 0;        // requests sent for it
  std::string detail;      // what was wrong with its last answer
};
// Reports the dump being read and the bytes of its answer so far.
using ImageProgress = std::function<void(std::size_t dump, std::size_t bytes)>;
// Asks for what each of `dumps` writes, with a block dump request for a
// block and a one-program request for a one-program dump, checked and asked
// again as readBanks and readProgram do; stops at the first that cannot be
// read.
ImageRead readWhatDumpsWrite(K1Link& link, int midiChannel, const std::vector<Bytes>& dumps, int retries = 2,
                             const ImageProgress& progress = nullptr, const StopRequested& stop = nullptr);

}  // namespace vorquill
