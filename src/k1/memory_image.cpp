#include "k1/memory_image.h"

#include <algorithm>

#include "k1/location.h"
#include "k1/sysex.h"

namespace vorquill {
namespace {

using sysex::Kind;

MemoryPlace placeOf(const sysex::DumpRecord& record) {
  if (record.number >= sysex::kFirstMulti) {
    return {true, record.memory * sysex::kRecordsPerBlock + record.number - sysex::kFirstMulti};
  }
  return {false, record.location()};
}

}  // namespace

Bytes placeCode(MemoryPlace place) {
  return place.multi ? formatMultiLocation(place.number) : formatLocation(place.number);
}

std::vector<MemoryPlace> placesOf(const Bytes& dump) {
  std::vector<MemoryPlace> places;
  for (const auto& record : sysex::dumpRecords(dump, sysex::identify(dump))) places.push_back(placeOf(record));
  return places;
}

std::vector<MemoryPlace> placesOf(const std::vector<Bytes>& dumps) {
  std::vector<MemoryPlace> places;
  for (const Bytes& dump : dumps) {
    for (const MemoryPlace place : placesOf(dump)) {
      if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(place);
    }
  }
  return places;
}

std::vector<Bytes> recordsFor(const std::vector<Bytes>& dumps, MemoryPlace place) {
  std::vector<Bytes> records;
  for (const Bytes& dump : dumps) {
    for (const auto& record : sysex::dumpRecords(dump, sysex::identify(dump))) {
      if (placeOf(record) == place) records.emplace_back(record.data);
    }
  }
  return records;
}

std::optional<Bytes> recordFor(const std::vector<Bytes>& dumps, MemoryPlace place) {
  std::vector<Bytes> records = recordsFor(dumps, place);
  if (records.empty()) return std::nullopt;
  return std::move(records.back());
}

Bytes oneDumpTo(MemoryPlace place, const Bytes& record, int midiChannel) {
  if (!place.multi) return sysex::oneSingleDump(record, place.number, midiChannel);
  return sysex::oneMultiDump(record, place.number / sysex::kRecordsPerBlock,
                             sysex::kFirstMulti + place.number % sysex::kRecordsPerBlock, midiChannel);
}

std::vector<MemoryPlace> differingPlaces(const Bytes& sent, const Bytes& read) {
  const auto written = sysex::dumpRecords(sent, sysex::identify(sent));
  const auto held = sysex::dumpRecords(read, sysex::identify(read));
  std::vector<MemoryPlace> differing;
  for (std::size_t i = 0; i < written.size(); ++i) {
    const bool same = i < held.size() && placeOf(held[i]) == placeOf(written[i]) && held[i].data == written[i].data;
    if (!same) differing.push_back(placeOf(written[i]));
  }
  return differing;
}

ImageRead readWhatDumpsWrite(K1Link& link, int midiChannel, const std::vector<Bytes>& dumps, int retries,
                             const ImageProgress& progress, const StopRequested& stop) {
  ImageRead result;
  for (std::size_t i = 0; i < dumps.size(); ++i) {
    result.failed = i;
    const sysex::Header header = sysex::identify(dumps[i]);
    if (header.kind == Kind::singleBlockDump || header.kind == Kind::multiBlockDump) {
      const BankProgress bytes = [&](std::size_t, std::size_t count) {
        if (progress) progress(i, count);
      };
      BankRead read = readBanks(link, midiChannel, {Bank{header.memory, header.number}}, retries, bytes, stop);
      result.problem = read.problem;
      result.attempts = read.attempts;
      result.detail = std::move(read.detail);
      if (read.problem != Problem::none) return result;
      result.dumps.push_back(std::move(read.blocks.front()));
    } else if (header.kind == Kind::oneSingleDump || header.kind == Kind::oneMultiDump) {
      ProgramRead read = readProgram(link, midiChannel, header.memory, header.number, retries, stop);
      result.problem = read.problem;
      result.attempts = read.attempts;
      result.detail = std::move(read.detail);
      if (read.problem != Problem::none) return result;
      result.dumps.push_back(std::move(read.dump));
      if (progress) progress(i, result.dumps.back().size());
    } else {
      result.problem = Problem::cutOff;
      result.detail = "it is no K1 dump";
      return result;
    }
  }
  result.failed = 0;
  result.attempts = 0;
  return result;
}

}  // namespace vorquill
