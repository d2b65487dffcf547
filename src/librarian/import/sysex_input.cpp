/*
 * Turns the bytes of a .syx or MIDI file into single and multi records, with notices for what was
 * skipped, doubtful or damaged. readSysex runs one Reader over a plain file, or one per track of a
 * MIDI file, so a message never continues from one track into the next. Reader frames each
 * message, picks the path for a whole, wrongly long or cut-off dump, and passes the records of a
 * taken dump to takeRecord, which alone adds to the results. All readers write to one
 * SysexContents, so records and notices keep reading order.
 */
#include "librarian/import/sysex_input.h"

#include <algorithm>
#include <string_view>

#include "k1/location.h"
#include "k1/sysex.h"
#include "librarian/base/byte_rules.h"
#include "librarian/base/terminal_text.h"
#include "librarian/import/midi_file.h"
#include "librarian/import/skipped_notes.h"
#include "midi/midi_status.h"

namespace vorquill::tool {
namespace {

using sysex::Kind;

constexpr auto kNameLength = static_cast<std::size_t>(k1Single::nameLength);

unsigned char byteAt(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

bool isSingleDump(Kind kind) { return kind == Kind::oneSingleDump || kind == Kind::singleBlockDump; }
bool isMultiDump(Kind kind) { return kind == Kind::oneMultiDump || kind == Kind::multiBlockDump; }
bool isBlock(Kind kind) { return kind == Kind::singleBlockDump || kind == Kind::multiBlockDump; }

// "one-program multi dump at offset 85", "single block dump at offset 97,
// record 3".
std::string origin(bool multi, std::size_t offset, int recordNo) {
  const std::string at = " at offset " + std::to_string(offset);
  // Record number 0 marks a one-program dump; the records of a block count from 1.
  if (recordNo == 0) return sysex::kindName(multi ? Kind::oneMultiDump : Kind::oneSingleDump) + at;
  return sysex::kindName(multi ? Kind::multiBlockDump : Kind::singleBlockDump) + at + ", record " +
         std::to_string(recordNo);
}

// Reads the messages of one run of bytes: a whole .syx file or the SysEx
// bytes of one track of a MIDI file.
class Reader {
 public:
  Reader(std::string_view bytes, const TrackSysex* track, const ImportRules& rules, SysexContents& out)
      : bytes_(bytes), track_(track), rules_(rules), out_(out) {}

  void readAll() {
    std::size_t i = 0;
    // Each round moves on by at least one byte, since readMessage returns a position past its F0.
    while (i < bytes_.size()) {
      if (byteAt(bytes_, i) == midi::kSysexStart) {
        i = readMessage(i);
        continue;
      }
      // Without another F0, find gives npos, which min turns into the end of the bytes.
      const std::size_t next = std::min(bytes_.find(static_cast<char>(midi::kSysexStart), i), bytes_.size());
      skip(i, next - i);
      i = next;
    }
  }

  std::size_t skippedCount() const { return skipped_; }
  std::size_t firstSkipped() const { return firstSkipped_; }

 private:
  // Positions in a track's bytes are not file offsets, because event lengths and other events have
  // been left out between them; without a track the two are the same.
  std::size_t fileOffset(std::size_t position) const { return track_ ? track_->fileOffset(position) : position; }

  void skip(std::size_t position, std::size_t count) {
    // An empty run must not pass for the first one skipped.
    if (count == 0) return;
    if (skipped_ == 0) firstSkipped_ = fileOffset(position);
    skipped_ += count;
  }

  // Reads the message whose F0 is at `start`; returns where reading goes
  // on. Realtime bytes (F8-FF) may stand between any two bytes of it; a
  // dump's announced length decides where it ends, so that an F7 in a
  // record cannot cut it short, and an F0 before its end cuts it off.
  std::size_t readMessage(std::size_t start) {
    message_.assign(1, static_cast<char>(midi::kSysexStart));
    std::size_t realtime = 0;
    std::size_t firstRealtime = 0;
    std::size_t firstEnd = 0;  // the length up to an F7 before the announced end
    std::size_t afterFirstEnd = 0;
    sysex::Header header;
    bool known = false;
    std::size_t length = 0;  // a dump's; 0: up to the first F7
    bool ended = false;
    std::size_t j = start + 1;
    for (; j < bytes_.size(); ++j) {
      const unsigned char byte = byteAt(bytes_, j);
      if (midi::isRealTime(byte)) {
        if (realtime++ == 0) firstRealtime = j;
        continue;
      }
      if (byte == midi::kSysexStart) break;
      message_ += static_cast<char>(byte);
      // Identified once, as soon as the header is complete, or at an F7 that comes sooner. Until
      // then length is 0, and that early F7 ends the message.
      if (!known && (message_.size() == sysex::kHeaderLength || byte == midi::kSysexEnd)) {
        header = sysex::identifyInFile(message_);
        known = true;
        length = isSingleDump(header.kind) || isMultiDump(header.kind) ? header.length : 0;
      }
      if (byte == midi::kSysexEnd) {
        // An F7 before the announced length may be a damaged record byte, so reading goes on and
        // only its place is kept. If 20 bytes are announced and an F7 comes as the 12th, firstEnd
        // is 12; an F7 as the 20th still makes the dump whole.
        if (length == 0 || message_.size() >= length) {
          ended = true;
          ++j;
          break;
        }
        if (firstEnd == 0) {
          firstEnd = message_.size();
          afterFirstEnd = j + 1;
        }
      } else if (length != 0 && message_.size() == length && firstEnd != 0) {
        break;
      }
    }
    const std::size_t offset = fileOffset(start);
    // Only here are the realtime bytes known to be strangers in a good message, and so counted as
    // skipped.
    if (ended && (length == 0 || message_.size() == length)) {
      skip(firstRealtime, realtime);
      takeWhole(message_, header, offset);
      return j;
    }
    // Bytes of F8 and up may also be a dump's own bytes gone bad.
    if (realtime > 0 && length != 0 && start + length <= bytes_.size()) {
      const std::string_view raw = bytes_.substr(start, length);
      const sysex::Header rawHeader = sysex::identifyInFile(raw);
      if (raw.find(static_cast<char>(midi::kSysexStart), 1) == std::string_view::npos &&
          sysex::isWhole(raw, rawHeader)) {
        takeWhole(raw, rawHeader, offset);
        return start + length;
      }
    }
    // An F7 came, but only after the announced length.
    if (ended) {
      wrongLength(header, message_.size(), offset);
      return j;
    }
    if (firstEnd != 0) {
      wrongLength(header, firstEnd, offset);
      // Reading resumes right after the early F7, not at j, so that messages begun in between are
      // not lost.
      return afterFirstEnd;
    }
    // No F7 was seen at the end or before it. j stands on the F0 that cut the message off, or at
    // the end, so the next message is read from its start.
    if (takes(header.kind)) {
      takeCutOff(header, offset, j == bytes_.size());
    } else {
      skip(start, j - start);
    }
    return j;
  }

  // Whether records of this kind of dump are taken.
  bool takes(Kind kind) const { return isSingleDump(kind) || (rules_.everyRecord && isMultiDump(kind)); }

  void noteStampedTwo(const sysex::Header& header, std::size_t offset) {
    // The text is handed over as a function and not built here, as with the other notices of this
    // class.
    if (header.stampedTwo) out_.notices.addWith(Notice::Kind::note, [&] { return stampedTwoNote(header, offset); });
  }

  void takeWhole(std::string_view message, const sysex::Header& header, std::size_t offset) {
    if (takes(header.kind)) {
      noteStampedTwo(header, offset);
      const auto records = sysex::dumpRecords(message, header);
      const bool block = isBlock(header.kind);
      for (std::size_t r = 0; r < records.size(); ++r)
        takeRecord(records[r], offset, block ? static_cast<int>(r) + 1 : 0);
    } else if (isMultiDump(header.kind)) {
      // A multi reaches this branch only when the rules do not ask for every record.
      skippedMulti(header, offset);
    } else {
      out_.notices.addWith(Notice::Kind::note,
                           [&] { return skippedMessageNote(offset, header, message, ", which holds no single"); });
    }
  }

  void skippedMulti(const sysex::Header& header, std::size_t offset) {
    out_.notices.addWith(Notice::Kind::note, [&] {
      return std::string("skipped the ") + sysex::kindName(header.kind) + " at offset " + std::to_string(offset) +
             ": Vorquill sends singles only";
    });
  }

  // A dump that ends in F7, but not where its header says.
  void wrongLength(const sysex::Header& header, std::size_t got, std::size_t offset) {
    // Only single and multi dumps carry an announced length, so a kind not taken here is a multi,
    // and gets the same note as a whole one.
    if (!takes(header.kind)) return skippedMulti(header, offset);
    out_.notices.addWith(Notice::Kind::problem, [&] {
      return std::string(sysex::kindName(header.kind)) + " at offset " + std::to_string(offset) + " has " +
             std::to_string(got) + " bytes instead of " + std::to_string(header.length) +
             (got < header.length ? " (truncated)" : "") + "; left out";
    });
  }

  // A single dump with no F7 before the next F0 or the end: its records
  // before the cut are whole, up to the first whose checksum disagrees,
  // where the damage may begin.
  void takeCutOff(const sysex::Header& header, std::size_t offset, bool byTheEnd) {
    noteStampedTwo(header, offset);
    const auto records = sysex::wholeRecords(message_, header);
    // Counts only the unbroken run of good records from the start: if record 6 of a block fails
    // its checksum, whole stays 5 even if record 7 would pass.
    std::size_t whole = 0;
    while (whole < records.size() && records[whole].checksumOk()) ++whole;
    const bool block = isBlock(header.kind);
    const std::size_t total = block ? sysex::kRecordsPerBlock : 1;
    // When every record is there, just the end of the message is missing and nothing is lost,
    // which makes it a warning.
    const Notice::Kind kind = whole == total ? Notice::Kind::warning : Notice::Kind::problem;
    out_.notices.addWith(kind, [&] {
      std::string text = std::string(sysex::kindName(header.kind)) + " at offset " + std::to_string(offset) +
                         " is cut off after " + std::to_string(message_.size()) + " bytes of the " +
                         std::to_string(header.length) + " it needs " +
                         (byTheEnd ? "by the end of the file" : "by the next message");
      // The cases run from nothing kept to part of a block. With 5 good records the text ends
      // "records 1 to 5 are whole and kept, records 6 to 32 are lost"; with 31 it ends "record 32
      // is lost".
      if (whole == 0) return text + "; left out";
      if (!block) return text + "; its record is whole and kept";
      if (whole == total) return text + "; all its records are whole and kept";
      const std::string kept = whole == 1 ? "record 1 is" : "records 1 to " + std::to_string(whole) + " are";
      const std::string lost =
          whole + 1 == total ? "record 32 is" : "records " + std::to_string(whole + 1) + " to 32 are";
      return text + "; " + kept + " whole and kept, " + lost + " lost";
    });
    for (std::size_t r = 0; r < whole; ++r) takeRecord(records[r], offset, block ? static_cast<int>(r) + 1 : 0);
  }

  // Checks one record and its checksum byte; adds it or says why not.
  void takeRecord(const sysex::DumpRecord& found, std::size_t offset, int recordNo) {
    // Singles and multis share one numbering within a memory, with the multis from kFirstMulti on.
    const bool multi = found.number >= sysex::kFirstMulti;
    // Called only while a notice's text is being made, so a good record costs no label.
    const auto label = [&] {
      const std::string where =
          multi ? formatMultiLocation(found.memory * kMultisPerMemory + found.number - sysex::kFirstMulti)
                : formatLocation(found.location());
      return origin(multi, offset, recordNo) + " (" + where + ") '" +
             glyphsAsUtf8(Bytes(found.data.substr(0, kNameLength))) + "'";
    };
    // Records taken to be looked at are kept whatever their bytes.
    const Notice::Kind fault = rules_.everyRecord ? Notice::Kind::warning : Notice::Kind::problem;
    const char* const outcome = rules_.everyRecord ? "; kept" : "; left out";
    // `why` is a function too, and is called together with label() when the text is wanted.
    const auto report = [&](Notice::Kind kind, auto why, const char* end) {
      out_.notices.addWith(kind, [&] { return label() + ": " + why() + end; });
    };
    const std::string_view record = found.data;
    // Checked before the checksum, so that accepting bad checksums does not let through a byte
    // that MIDI cannot carry as data.
    const auto high = std::find_if(record.begin(), record.end(), [](char c) { return !isMidiData(c); });
    if (high != record.end()) {
      report(
          fault,
          [&] {
            return "byte " + std::to_string(high - record.begin()) + " of the record is " + hexByte(*high) +
                   ", which is no MIDI data byte";
          },
          outcome);
      // When every record is wanted, the checks go on and the same record may also get a checksum
      // warning.
      if (!rules_.everyRecord) return;
    }
    const auto control =
        std::find_if(record.begin(), record.begin() + kNameLength, [](char c) { return isControlByte(c); });
    // Looks at the name alone, and the record must be at least kNameLength long. With everyRecord
    // a control byte is neither reported nor a reason to leave the record out.
    if (control != record.begin() + kNameLength && !rules_.everyRecord) {
      return report(
          fault,
          [&] { return "the name holds the control byte " + hexByte(*control) + ", which an index line cannot hold"; },
          outcome);
    }
    if (!found.checksumOk()) {
      const auto disagreement = [&] {
        return "the checksum byte is " + hexByte(found.checksum) + " but the record's bytes give " +
               hexByte(static_cast<unsigned char>(sysex::checksum(found.data)));
      };
      // Three outcomes: kept with a warning when all records are wanted, left out as a problem by
      // default, or kept with a warning that names the option which allowed it.
      if (rules_.everyRecord) {
        report(Notice::Kind::warning, disagreement, outcome);
      } else if (!rules_.acceptBadChecksums) {
        return report(Notice::Kind::problem, disagreement, outcome);
      } else {
        report(Notice::Kind::warning, disagreement, "; kept (--accept-bad-checksums)");
      }
    }
    if (multi) {
      // Multis are numbered through both memories: number kFirstMulti + 1 in memory 1 becomes
      // kMultisPerMemory + 1.
      out_.multis.push_back(
          {Bytes(record), found.memory * kMultisPerMemory + found.number - sysex::kFirstMulti, offset, recordNo});
    } else {
      out_.singles.push_back({Bytes(record), found.location(), offset, recordNo});
    }
  }

  std::string_view bytes_;
  // Null for a plain file.
  const TrackSysex* track_;
  const ImportRules& rules_;
  SysexContents& out_;
  Bytes message_;  // the message being read, realtime bytes left out
  std::size_t skipped_ = 0;
  std::size_t firstSkipped_ = 0;
};

}  // namespace

std::string stampedTwoNote(const sysex::Header& header, std::size_t offset) {
  return std::string("the ") + sysex::kindName(header.kind) + " at offset " + std::to_string(offset) +
         " is stamped memory 02, which some editors write for the card: read as the card's";
}

std::string recordOrigin(const FoundSingle& single) { return origin(false, single.offset, single.recordNo); }

// An empty file is a problem and ends the reading at once. Otherwise the first bytes decide
// whether the contents are unpacked as a MIDI file or read as they stand.
SysexContents readSysex(const Bytes& contents, const ImportRules& rules) {
  SysexContents out;
  if (contents.empty()) {
    out.notices.add(Notice::Kind::problem, "the file is empty");
    return out;
  }
  std::size_t skipped = 0;
  std::size_t firstSkipped = 0;
  const auto read = [&](std::string_view bytes, const TrackSysex* track) {
    Reader reader(bytes, track, rules, out);
    reader.readAll();
    // Follows the current reader until one of them has skipped something; from then on the first
    // offset stays fixed while the counts add up.
    if (skipped == 0) firstSkipped = reader.firstSkipped();
    skipped += reader.skippedCount();
  };
  if (isMidiFile(contents)) {
    const MidiFileSysex midi = readMidiFile(contents);
    for (const TrackSysex& track : midi.tracks) {
      read(track.bytes(), &track);
      // Added after the track's records, which may be good up to the place where the track broke
      // off.
      if (!track.fault.empty()) out.notices.add(Notice::Kind::problem, track.fault);
    }
    for (const std::string& fault : midi.faults) out.notices.add(Notice::Kind::problem, fault);
    // A fault may be the reason that no event was found, so the note is given only when the file
    // was read without one.
    if (midi.tracks.empty() && midi.faults.empty()) {
      out.notices.addSummary(Notice::Kind::note, "the MIDI file holds no SysEx event");
    }
  } else {
    read(contents, nullptr);
  }
  // One note covers all tracks. The total is the size of the whole file, so a MIDI file, whose
  // header bytes are not counted as skipped, does not get the words for a file skipped entirely.
  const std::string skippedNote = skippedBytesNote(skipped, contents.size(), firstSkipped);
  if (!skippedNote.empty()) out.notices.addSummary(Notice::Kind::note, skippedNote);
  return out;
}

}  // namespace vorquill::tool
