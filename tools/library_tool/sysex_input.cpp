/*
 * Walks a SysEx file's bytes from message to message and sorts them into singles and notices.
 * readSysex finds where each message starts and ends, and passes a dump that is complete at its
 * announced length to takeMessage, which splits it into records that takeRecord checks one by one.
 * All three append to the same SysexContents, so singles and notices each stay in file order. A
 * bad message or record costs only itself: a notice is added and the walk goes on behind it.
 */
#include "sysex_input.h"

#include <algorithm>

#include "byte_rules.h"
#include "k1/location.h"
#include "k1/midi_status.h"
#include "k1/sysex.h"
#include "terminal_text.h"

namespace vorquill::tool {
namespace {

using sysex::Kind;

constexpr std::size_t kBytesShownOfOther = 4;
constexpr auto kNameLength = static_cast<std::size_t>(k1Single::nameLength);

bool isDump(Kind kind) {
  return kind == Kind::oneSingleDump || kind == Kind::oneMultiDump || kind == Kind::singleBlockDump ||
         kind == Kind::multiBlockDump;
}

// What the header at `start` announces: a dump's kind and length, or a
// message of no known length.
struct Announced {
  sysex::Header header;
  std::size_t length = 0;  // 0: not known in advance
  const char* what = "message";
};

// For anything but a dump, length stays 0, and readSysex then looks for the end byte instead of
// computing it.
Announced announced(const Bytes& contents, std::size_t start) {
  Announced result;
  result.header = sysex::identify(std::string_view(contents).substr(start));
  if (isDump(result.header.kind)) {
    result.length = result.header.length;
    result.what = sysex::kindName(result.header.kind);
  }
  return result;
}

// Where char is signed, 0xF0 would read as -16 and never equal the status constant, so bytes are
// compared unsigned.
unsigned char byteAt(const Bytes& bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

// Checks one record and its checksum byte; adds it or says why not.
void takeRecord(const sysex::DumpRecord& found, const std::string& where, SysexContents& out) {
  const Bytes record(found.data);
  const int location = found.location();
  const std::string label =
      where + " (" + formatLocation(location) + ") '" + glyphsAsUtf8(record.substr(0, kNameLength)) + "'";
  // Returning this call leaves takeRecord at the first fault, so a record yields at most one
  // notice and is never added after one.
  const auto problem = [&](const std::string& why) {
    out.notices.push_back({Notice::Kind::problem, label + ": " + why + "; left out"});
  };
  for (std::size_t i = 0; i < record.size(); ++i) {
    if (!isMidiData(byteAt(record, i))) {
      return problem("byte " + std::to_string(i) + " of the record is " + hexByte(byteAt(record, i)) +
                     ", which is no MIDI data byte");
    }
  }
  if (!found.checksumOk()) {
    return problem("the checksum byte is " + hexByte(found.checksum) + " but the record's bytes give " +
                   hexByte(static_cast<unsigned char>(sysex::checksum(found.data))));
  }
  // Only the name is held to this rule; the parameter bytes after it may have such low values.
  for (std::size_t i = 0; i < kNameLength; ++i) {
    const unsigned char byte = byteAt(record, i);
    if (isControlByte(byte)) {
      return problem("the name holds the control byte " + hexByte(byte) + ", which an index line cannot hold");
    }
  }
  out.singles.push_back({record, location});
}

// The caller has checked that all kind.length bytes are present and end in 0xF7. Kinds of length 0
// never get here.
void takeMessage(const Bytes& contents, std::size_t start, const Announced& kind, SysexContents& out) {
  const std::string where = std::string(kind.what) + " at offset " + std::to_string(start);
  const std::string_view message = std::string_view(contents).substr(start, kind.length);
  const auto records = sysex::dumpRecords(message, kind.header);
  switch (kind.header.kind) {
    case Kind::oneSingleDump: takeRecord(records.front(), where, out); break;
    case Kind::singleBlockDump:
      for (std::size_t r = 0; r < records.size(); ++r) {
        takeRecord(records[r], where + ", record " + std::to_string(r + 1), out);
      }
      break;
    case Kind::oneMultiDump:
    case Kind::multiBlockDump:
      out.notices.push_back({Notice::Kind::note, "skipped the " + where + ": Vorquill sends singles only"});
      break;
    default: break;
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
  // Only the first byte can reject the whole file; stray bytes further on are skipped with a note.
  if (byteAt(contents, 0) != midi::kSysexStart) {
    problem("not a SysEx file: it begins with " + hexByte(byteAt(contents, 0)) + ", not 0xF0");
    return out;
  }
  const Bytes framing{static_cast<char>(midi::kSysexStart), static_cast<char>(midi::kSysexEnd)};
  std::size_t i = 0;
  // Every branch moves i forward by at least one byte, which ends the loop.
  while (i < contents.size()) {
    if (byteAt(contents, i) != midi::kSysexStart) {
      // Without another 0xF0, find gives npos, and min turns that into the file's end so that the
      // count stays right.
      const std::size_t next = std::min(contents.find(static_cast<char>(midi::kSysexStart), i), contents.size());
      out.notices.push_back({Notice::Kind::note, "skipped " + std::to_string(next - i) +
                                                     " bytes outside any message at offset " + std::to_string(i)});
      i = next;
      continue;
    }
    const Announced kind = announced(contents, i);
    // The index of the last byte: 20 bytes from offset 100 end at 119. For an unknown length, npos
    // fails the test below.
    const std::size_t end = kind.length == 0 ? Bytes::npos : i + kind.length - 1;
    // Known lengths decide, so a stray 0xF7 inside a record cannot cut a
    // dump short; a new 0xF0 inside it means the dump was cut off.
    if (end < contents.size() && byteAt(contents, end) == midi::kSysexEnd &&
        contents.find(static_cast<char>(midi::kSysexStart), i + 1) >= end) {
      takeMessage(contents, i, kind, out);
      i = end + 1;
      continue;
    }
    // Reached by messages of unknown length and by dumps that do not fit theirs; the nearest 0xF0
    // or 0xF7 ends them.
    const std::size_t stop = contents.find_first_of(framing, i + 1);
    const std::string where = std::string(kind.what) + " at offset " + std::to_string(i);
    const std::string expected = kind.length == 0 ? "" : " of the " + std::to_string(kind.length) + " it needs";
    if (stop == Bytes::npos || byteAt(contents, stop) == midi::kSysexStart) {
      const std::size_t got = std::min(stop, contents.size()) - i;
      problem(where + " is cut off after " + std::to_string(got) + " bytes" + expected +
              (stop == Bytes::npos ? " by the end of the file" : " by the next message"));
      // Stays on the 0xF0 rather than passing it, so the message that interrupted this one is read
      // in its turn.
      i = std::min(stop, contents.size());
      continue;
    }
    // Counts the 0xF7 too: from offset 10 to 15 is 6 bytes.
    const std::size_t got = stop - i + 1;
    if (kind.length != 0) {
      // The two lengths differ here, as a dump of the right length was taken above.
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
