#include "sysex_input.h"

#include <algorithm>

#include "byte_rules.h"
#include "k1/location.h"
#include "k1/transfer.h"
#include "terminal_text.h"

namespace vorquill::tool {
namespace {

using namespace k1Sysex;

constexpr unsigned char kBlockDump = 0x21;
constexpr int kMaxChannelNibble = 0x0F;
constexpr int kInternalMemory = 0;
constexpr int kCardMemory = 1;
constexpr int kLocationsPerMemory = 64;  // I and i (or E and e), A1 to D8 each
constexpr int kFirstMulti = 64;          // one-program numbers 64-95 are multis
constexpr int kLastMulti = 95;
constexpr int kSecondSingleBank = 0x20;  // block kk: i or e
constexpr int kMultiBank = 0x40;
constexpr std::size_t kBytesShownOfOther = 4;
constexpr auto kNameLength = static_cast<std::size_t>(libraryFormat::nameLength);

static_assert(oneSingleLength == static_cast<std::size_t>(kDumpLength), "the program sends what a librarian saves");

enum class Type { oneSingle, oneMulti, singleBlock, multiBlock, other };

struct Kind {
  Type type = Type::other;
  std::size_t length = 0;  // 0: not known in advance
  const char* what = "message";
};

unsigned char byteAt(const Bytes& bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

// What the header at `start` announces; bytes past the end read as -1.
Kind classify(const Bytes& contents, std::size_t start) {
  const auto at = [&](std::size_t k) { return start + k < contents.size() ? int{byteAt(contents, start + k)} : -1; };
  const int memory = at(6);
  const int slot = at(7);
  if (at(1) != kKawaiId || at(2) < 0 || at(2) > kMaxChannelNibble || at(4) != kK1Group || at(5) != kK1Machine ||
      (memory != kInternalMemory && memory != kCardMemory)) {
    return {};
  }
  if (at(3) == kOneProgramDump) {
    if (slot >= 0 && slot < kFirstMulti) return {Type::oneSingle, oneSingleLength, "one-program single dump"};
    if (slot >= kFirstMulti && slot <= kLastMulti) return {Type::oneMulti, oneMultiLength, "one-program multi dump"};
  } else if (at(3) == kBlockDump) {
    if (slot == 0 || slot == kSecondSingleBank) return {Type::singleBlock, singleBlockLength, "single block dump"};
    if (slot == kMultiBank) return {Type::multiBlock, multiBlockLength, "multi block dump"};
  }
  return {};
}

// Checks one record and its checksum byte; adds it or says why not.
void takeRecord(const Bytes& record, unsigned char checksum, int location, const std::string& where,
                SysexContents& out) {
  const std::string label =
      where + " (" + formatLocation(location) + ") '" + glyphsAsUtf8(record.substr(0, kNameLength)) + "'";
  const auto problem = [&](const std::string& why) {
    out.notices.push_back({Notice::Kind::problem, label + ": " + why + "; left out"});
  };
  for (std::size_t i = 0; i < record.size(); ++i) {
    if (!isMidiData(byteAt(record, i))) {
      return problem("byte " + std::to_string(i) + " of the record is " + hexByte(byteAt(record, i)) +
                     ", which is no MIDI data byte");
    }
  }
  const int expected = dumpChecksum(record);
  if (checksum != expected) {
    return problem("the checksum byte is " + hexByte(checksum) + " but the record's bytes give " +
                   hexByte(static_cast<unsigned char>(expected)));
  }
  for (int i = 0; i < static_cast<int>(kNameLength); ++i) {
    const unsigned char byte = byteAt(record, static_cast<std::size_t>(i));
    if (isControlByte(byte)) {
      return problem("the name holds the control byte " + hexByte(byte) + ", which an index line cannot hold");
    }
  }
  out.singles.push_back({record, location});
}

void takeMessage(const Bytes& contents, std::size_t start, const Kind& kind, SysexContents& out) {
  const std::string where = std::string(kind.what) + " at offset " + std::to_string(start);
  const int memory = byteAt(contents, start + 6);
  const int slot = byteAt(contents, start + 7);
  switch (kind.type) {
    case Type::oneSingle:
      takeRecord(contents.substr(start + headerLength, singleDataLength),
                 byteAt(contents, start + headerLength + singleDataLength), memory * kLocationsPerMemory + slot, where,
                 out);
      break;
    case Type::singleBlock:
      for (std::size_t r = 0; r < recordsPerBlock; ++r) {
        const std::size_t first = start + headerLength + r * (singleDataLength + 1);
        takeRecord(contents.substr(first, singleDataLength), byteAt(contents, first + singleDataLength),
                   memory * kLocationsPerMemory + slot + static_cast<int>(r),
                   where + ", record " + std::to_string(r + 1), out);
      }
      break;
    case Type::oneMulti:
    case Type::multiBlock:
      out.notices.push_back({Notice::Kind::note, "skipped the " + where + ": Vorquill sends singles only"});
      break;
    case Type::other: break;
  }
}

}  // namespace

SysexContents readSysex(const Bytes& contents) {
  SysexContents out;
  const auto problem = [&](const std::string& text) { out.notices.push_back({Notice::Kind::problem, text}); };
  if (contents.empty()) {
    problem("the file is empty");
    return out;
  }
  if (byteAt(contents, 0) != kSysexStart) {
    problem("not a SysEx file: it begins with " + hexByte(byteAt(contents, 0)) + ", not 0xF0");
    return out;
  }
  const Bytes framing{static_cast<char>(kSysexStart), static_cast<char>(kSysexEnd)};
  std::size_t i = 0;
  while (i < contents.size()) {
    if (byteAt(contents, i) != kSysexStart) {
      const std::size_t next = std::min(contents.find(static_cast<char>(kSysexStart), i), contents.size());
      out.notices.push_back({Notice::Kind::note, "skipped " + std::to_string(next - i) +
                                                     " bytes outside any message at offset " + std::to_string(i)});
      i = next;
      continue;
    }
    const Kind kind = classify(contents, i);
    const std::size_t end = kind.length == 0 ? Bytes::npos : i + kind.length - 1;
    // Known lengths decide, so a stray 0xF7 inside a record cannot cut a
    // dump short; a new 0xF0 inside it means the dump was cut off.
    if (end < contents.size() && byteAt(contents, end) == kSysexEnd &&
        contents.find(static_cast<char>(kSysexStart), i + 1) >= end) {
      takeMessage(contents, i, kind, out);
      i = end + 1;
      continue;
    }
    const std::size_t stop = contents.find_first_of(framing, i + 1);
    const std::string where = std::string(kind.what) + " at offset " + std::to_string(i);
    const std::string expected = kind.length == 0 ? "" : " of the " + std::to_string(kind.length) + " it needs";
    if (stop == Bytes::npos || byteAt(contents, stop) == kSysexStart) {
      const std::size_t got = std::min(stop, contents.size()) - i;
      problem(where + " is cut off after " + std::to_string(got) + " bytes" + expected +
              (stop == Bytes::npos ? " by the end of the file" : " by the next message"));
      i = std::min(stop, contents.size());
      continue;
    }
    const std::size_t got = stop - i + 1;
    if (kind.length != 0) {
      problem(where + " has " + std::to_string(got) + " bytes instead of " + std::to_string(kind.length) +
              (got < kind.length ? " (truncated)" : "") + "; left out");
    } else {
      std::string shown;
      for (std::size_t k = 0; k < std::min(got, kBytesShownOfOther); ++k) {
        shown += (k ? " " : "") + hexByte(byteAt(contents, i + k)).substr(2);
      }
      out.notices.push_back({Notice::Kind::note, "skipped the message at offset " + std::to_string(i) + " (" + shown +
                                                     (got > kBytesShownOfOther ? " ..." : "") +
                                                     "): it is no K1 single dump"});
    }
    i = stop + 1;
  }
  return out;
}

}  // namespace vorquill::tool
