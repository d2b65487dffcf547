/*
 * Splits the bytes of a file into whole K1 dumps and notices about the rest. readDumpFile walks
 * from one F0 to the next: a dump that is whole and passes contentFault is copied out with its
 * offset, a damaged or wrong-sized one becomes a problem, another finished message becomes a note,
 * and loose bytes are summed up in one note at the end. A bad message does not end the walk, so
 * the dumps after it are still found.
 */
#include "librarian/import/dump_file.h"

#include <algorithm>
#include <string_view>

#include "k1/location.h"
#include "k1/memory_transfer.h"
#include "librarian/base/byte_rules.h"
#include "librarian/import/skipped_notes.h"
#include "librarian/import/sysex_input.h"
#include "midi/midi_status.h"

namespace vorquill::tool {
namespace {

using sysex::Kind;

constexpr int kLocationsPerBank = 8;

bool isDump(Kind kind) {
  return kind == Kind::oneSingleDump || kind == Kind::oneMultiDump || kind == Kind::singleBlockDump ||
         kind == Kind::multiBlockDump;
}

// char may be signed, and F0 would then compare as a negative number; the cast makes comparisons
// with the MIDI values hold.
unsigned char byteAt(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

// What is wrong with a whole dump's contents; "" when nothing is.
std::string contentFault(std::string_view message, const sysex::Header& header) {
  // The framing bytes at both ends are left out. Byte positions in the fault count from 0 at the
  // F0, record numbers from 1.
  for (std::size_t i = 1; i + 1 < message.size(); ++i) {
    if (!isMidiData(byteAt(message, i))) {
      return "byte " + std::to_string(i) + " is " + hexByte(byteAt(message, i)) + ", which is no MIDI data byte";
    }
  }
  const auto records = sysex::dumpRecords(message, header);
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!records[i].checksumOk()) return "the checksum of record " + std::to_string(i + 1) + " does not match";
  }
  return "";
}

}  // namespace

std::string dumpName(const sysex::Header& header) {
  switch (header.kind) {
    case Kind::singleBlockDump:
    case Kind::multiBlockDump: return bankName({header.memory, header.number});
    case Kind::oneSingleDump:
      return "single " + formatLocation(header.memory * sysex::kSinglesPerMemory + header.number);
    case Kind::oneMultiDump: {
      // Counted from the first multi, 13 gives 13 / 8 = 1 and 13 % 8 = 5, which is "B6".
      const int multi = header.number - sysex::kFirstMulti;
      return std::string("multi ") + static_cast<char>('A' + multi / kLocationsPerBank) +
             static_cast<char>('1' + multi % kLocationsPerBank) +
             (header.memory == sysex::kCard ? " of the card" : " of the internal memory");
    }
    default: return sysex::kindName(header.kind);
  }
}

DumpFileContents readDumpFile(const Bytes& contents) {
  DumpFileContents out;
  // Views, not copies: a file of dump headers that never end costs no more
  // than its own bytes.
  const std::string_view bytes(contents);
  const char framing[] = {static_cast<char>(midi::kSysexStart), static_cast<char>(midi::kSysexEnd)};
  const std::string_view framingBytes(framing, sizeof framing);
  // Bytes outside whole messages get one note, as build gives them.
  std::size_t skipped = 0;
  std::size_t firstSkipped = 0;
  // The first call sets firstSkipped and later ones just add to the count, so the one note can
  // give the total and where it began. This relies on count being above 0, as it is in both calls.
  const auto skip = [&](std::size_t from, std::size_t count) {
    if (skipped == 0) firstSkipped = from;
    skipped += count;
  };
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (byteAt(contents, i) != midi::kSysexStart) {
      // find gives npos when no F0 follows, and min turns that into the end of the file.
      const std::size_t next = std::min(bytes.find(static_cast<char>(midi::kSysexStart), i), bytes.size());
      skip(i, next - i);
      i = next;
      continue;
    }
    const sysex::Header header = sysex::identifyInFile(bytes.substr(i));
    if (isDump(header.kind)) {
      // The known length decides, so a stray byte inside cannot cut it short.
      const std::string_view message = bytes.substr(i, header.length);
      // An F0 inside means that the next message began before this dump was complete. If the
      // header calls for 100 bytes and the next F0 comes after 40, taking 100 would swallow that
      // message; the code below reports 40 bytes instead of 100 and goes on at that F0.
      if (sysex::isWhole(message, header) && message.find(static_cast<char>(midi::kSysexStart), 1) == Bytes::npos) {
        const std::string fault = contentFault(message, header);
        if (fault.empty()) {
          out.dumps.push_back({Bytes(message), i, header});
          if (header.stampedTwo) {
            // The K1 takes the card's dumps as 01; bytes 6 and 7 are in no checksum.
            out.dumps.back().message[sysex::kMemoryOffset] = static_cast<char>(sysex::kCard);
            out.notices.addWith(Notice::Kind::note, [&] { return stampedTwoNote(header, i); });
          }
        } else {
          out.notices.addWith(Notice::Kind::problem, [&] {
            return "the " + std::string(sysex::kindName(header.kind)) + " at offset " + std::to_string(i) +
                   " is damaged: " + fault;
          });
        }
        i += header.length;
        continue;
      }
    }
    // Anything else goes to its F7, or to the F0 that begins the next one.
    const std::size_t stop = bytes.find_first_of(framingBytes, i + 1);
    const bool ended = stop != std::string_view::npos && byteAt(contents, stop) == midi::kSysexEnd;
    const std::size_t end = ended ? stop + 1 : std::min(stop, bytes.size());
    if (isDump(header.kind)) {
      out.notices.addWith(Notice::Kind::problem, [&] {
        return "the " + std::string(sysex::kindName(header.kind)) + " at offset " + std::to_string(i) + " has " +
               std::to_string(end - i) + " bytes instead of " + std::to_string(header.length);
      });
    } else if (ended) {
      out.notices.addWith(Notice::Kind::note, [&] {
        return skippedMessageNote(i, header, bytes.substr(i, end - i), ", which restore does not send");
      });
    } else {
      skip(i, end - i);  // an unfinished message
    }
    i = end;
  }
  const std::string skippedNote = skippedBytesNote(skipped, bytes.size(), firstSkipped);
  if (!skippedNote.empty()) out.notices.addSummary(Notice::Kind::note, skippedNote);
  return out;
}

}  // namespace vorquill::tool
