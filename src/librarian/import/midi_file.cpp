/*
 * Walks the chunks of a Standard MIDI File and lifts the System Exclusive bytes out of its tracks.
 * readMidiFile checks the header, steps from chunk to chunk by their announced lengths and hands
 * each MTrk body to a TrackReader. That reader moves one cursor, pos_, through the events and
 * writes into the TrackSysex it holds by reference: bytes with their file offsets, and a fault
 * text if it has to stop. Faults are returned beside the data, so what was taken before one stays
 * usable.
 */
#include "librarian/import/midi_file.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "librarian/base/byte_rules.h"
#include "midi/midi_framer.h"

namespace vorquill::tool {
namespace {

constexpr std::string_view kHeaderType = "MThd";
constexpr std::string_view kTrackType = "MTrk";
constexpr std::size_t kChunkHeaderLength = 8;  // type and a 32-bit length
constexpr std::size_t kHeaderDataLength = 6;   // format, tracks, division
// Behind the 8 bytes of the chunk header and the 2 of the format.
constexpr std::size_t kTrackCountOffset = 10;
constexpr int kMaxLengthBytes = 4;  // of a variable-length quantity
constexpr std::uint8_t kMetaEvent = 0xFF;
constexpr std::uint8_t kEndOfTrack = 0x2F;

// Plain char may be signed: without the cast an FF would widen to -1 and spoil the shifts and
// comparisons here.
unsigned char byteAt(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

// The caller makes sure that `length` bytes, at most 4, stand at `at`. The bytes 00 00 01 02 give
// 258.
std::uint32_t bigEndian(std::string_view bytes, std::size_t at, int length) {
  std::uint32_t value = 0;
  for (int i = 0; i < length; ++i) value = value << 8 | byteAt(bytes, at + static_cast<std::size_t>(i));
  return value;
}

// Bytes from 80 up fail either way: where char is signed they are negative, where it is unsigned
// they are not below 7F.
bool isChunkType(std::string_view type) {
  return std::all_of(type.begin(), type.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

std::string bytesShown(std::string_view bytes) {
  std::string shown;
  for (std::size_t i = 0; i < bytes.size(); ++i) shown += (i ? " " : "") + hexByte(byteAt(bytes, i)).substr(2);
  return shown;
}

// The events of one track chunk, read for their System Exclusive bytes.
class TrackReader {
 public:
  TrackReader(std::string_view data, std::size_t base, TrackSysex& out) : data_(data), base_(base), out_(out) {}

  // Each round reads a delta time, whose value is not used, and then one event. `running` is the
  // last channel status, which a following event may leave out; 0 means there is none to fall back
  // on.
  void read() {
    std::uint8_t running = 0;
    while (pos_ < data_.size()) {
      if (!length()) return;
      if (pos_ == data_.size()) {
        fail("cut off after a delta time");
        return;
      }
      const std::size_t eventOffset = pos_;
      std::uint8_t status = byteAt(data_, pos_);
      // Under running status the byte just seen is already the event's first data byte, so pos_
      // advances only past a real status byte.
      if (midi::isStatus(status)) {
        ++pos_;
      } else if (running == 0) {
        fail("the data byte " + hexByte(status) + " stands where an event must begin");
        return;
      } else {
        status = running;
      }
      if (status < midi::kSysexStart) {
        running = status;
        if (!channelData(midi::channelDataLength(status))) return;
      } else if (status == midi::kSysexStart || status == midi::kSysexEnd) {
        running = 0;
        // The F0 is taken apart from its data because the event's length stands between them in
        // the file and must not reach the output. An F7 event's own status byte is not taken.
        if (status == midi::kSysexStart) out_.append(data_.substr(eventOffset, 1), base_ + eventOffset);
        if (!eventData(true)) return;
      } else if (status == kMetaEvent) {
        running = 0;
        if (pos_ == data_.size()) {
          fail("cut off inside a meta event");
          return;
        }
        const std::uint8_t type = byteAt(data_, pos_++);
        if (!eventData(false)) return;
        // Whatever the chunk holds after this event is not read; readMidiFile finds the next chunk
        // by the announced length, not by where reading stopped.
        if (type == kEndOfTrack) return;
      } else {
        // Steps back onto the status byte, since fail() names the offset at pos_.
        pos_ = eventOffset;
        fail(hexByte(status) + " begins no event a MIDI file holds");
        return;
      }
    }
  }

 private:
  std::string offset(std::size_t pos) const { return std::to_string(base_ + pos); }

  // Returns false so that a check can record its fault and give up in one statement.
  bool fail(const std::string& why) {
    out_.fault = "track " + std::to_string(out_.track()) + " is malformed at offset " + offset(pos_) + ": " + why +
                 "; the rest of the track is not read";
    return false;
  }

  // A variable-length quantity into length_.
  bool length() {
    length_ = 0;
    for (int i = 0; i < kMaxLengthBytes; ++i) {
      if (pos_ == data_.size()) return fail("cut off inside a variable-length number");
      const std::uint8_t byte = byteAt(data_, pos_++);
      // Seven bits a byte, highest first, bit 7 set on all but the last: 81 00 gives 1 << 7 | 0 =
      // 128. Four bytes make 28 bits at most.
      length_ = length_ << 7 | (byte & 0x7F);
      if (!(byte & 0x80)) return true;
    }
    return fail("a variable-length number of more than 4 bytes");
  }

  bool channelData(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, ++pos_) {
      if (pos_ == data_.size()) return fail("cut off inside a channel message");
      if (!midi::isData(byteAt(data_, pos_))) {
        return fail("the status byte " + hexByte(byteAt(data_, pos_)) + " stands inside a channel message");
      }
    }
    return true;
  }

  // The data of a System Exclusive or meta event; what a track cut short
  // still holds of a System Exclusive event is taken.
  bool eventData(bool sysex) {
    const std::size_t start = pos_;
    if (!length()) return false;
    const std::size_t dataStart = pos_;
    // With 3 bytes left of an event of 5, those 3 are taken and the fault is raised after them.
    const std::size_t available = std::min<std::size_t>(length_, data_.size() - pos_);
    if (sysex) out_.append(data_.substr(pos_, available), base_ + pos_);
    pos_ += available;
    if (available < length_) {
      // Puts the cursor back on the length field, so the fault names the number that does not fit.
      pos_ = start;
      return fail("an event of " + std::to_string(length_) + " bytes from offset " + offset(dataStart) +
                  " runs past the end of the track");
    }
    return true;
  }

  std::string_view data_;
  std::size_t base_;
  TrackSysex& out_;
  std::size_t pos_ = 0;
  std::size_t length_ = 0;
};

}  // namespace

bool isMidiFile(std::string_view bytes) { return bytes.substr(0, kHeaderType.size()) == kHeaderType; }

// The piece that holds `position` is the last one that does not begin after it. With F0 at file
// offset 30, its length byte at 31 and data from 32, the pieces are {0, 30} and {1, 32}, and
// position 3 gives 32 + (3 - 1) = 34.
std::size_t TrackSysex::fileOffset(std::size_t position) const {
  const auto after = std::upper_bound(pieces_.begin(), pieces_.end(), position,
                                      [](std::size_t p, const Piece& piece) { return p < piece.position; });
  if (after == pieces_.begin()) return 0;
  const Piece& piece = *(after - 1);
  return piece.offset + (position - piece.position);
}

void TrackSysex::append(std::string_view data, std::size_t fileOffset) {
  if (data.empty()) return;
  // The left side is the file offset that would follow the last byte taken; only a jump away from
  // it needs a new piece. Pieces thus stay sorted by position, as fileOffset's search requires.
  if (pieces_.empty() || pieces_.back().offset + (bytes_.size() - pieces_.back().position) != fileOffset) {
    pieces_.push_back({bytes_.size(), fileOffset});
  }
  bytes_.append(data);
}

MidiFileSysex readMidiFile(std::string_view file) {
  MidiFileSysex out;
  const auto fault = [&](const std::string& text) { out.faults.push_back(text); };
  if (file.size() < kChunkHeaderLength + kHeaderDataLength) {
    fault("the MIDI file is cut off in its header, after " + std::to_string(file.size()) + " bytes");
    return out;
  }
  const std::uint32_t headerLength = bigEndian(file, kHeaderType.size(), 4);
  // A longer header is accepted and its extra bytes are passed over; a shorter one would not hold
  // the track count read next.
  if (headerLength < kHeaderDataLength) {
    fault("the MIDI file's header chunk holds " + std::to_string(headerLength) + " bytes, not " +
          std::to_string(kHeaderDataLength));
    return out;
  }
  const std::uint32_t announcedTracks = bigEndian(file, kTrackCountOffset, 2);
  int tracks = 0;
  // Lengths are checked against what is left, so that none can overflow.
  std::size_t pos = kChunkHeaderLength + std::min<std::size_t>(headerLength, file.size() - kChunkHeaderLength);
  // A cut header leaves pos at the end of the file, so the loop below does not run.
  if (pos < kChunkHeaderLength + headerLength) {
    fault("the MIDI file is cut off in its header, after " + std::to_string(file.size()) + " bytes");
  }
  while (pos < file.size()) {
    if (file.size() - pos < kChunkHeaderLength) {
      fault("the MIDI file is cut off at offset " + std::to_string(pos) + ", inside a chunk's header");
      break;
    }
    const std::string_view type = file.substr(pos, 4);
    if (!isChunkType(type)) {
      fault("the MIDI file holds no chunk at offset " + std::to_string(pos) + " (" + bytesShown(type) +
            " ...); the rest of the file is not read");
      break;
    }
    const std::uint32_t length = bigEndian(file, pos + 4, 4);
    const std::size_t start = pos + kChunkHeaderLength;
    const std::size_t available = std::min<std::size_t>(length, file.size() - start);
    std::optional<std::string> cutOff;
    if (available < length) {
      cutOff = "the chunk at offset " + std::to_string(pos) + " announces " + std::to_string(length) +
               " bytes, but the file ends after " + std::to_string(available) + " of them";
    }
    if (type == kTrackType) {
      TrackSysex track(++tracks);
      TrackReader(file.substr(start, available), start, track).read();
      // Replaces what the reader reported: the missing end of the chunk explains an event that
      // breaks off there.
      if (cutOff) track.fault = "track " + std::to_string(tracks) + " is cut off: " + *cutOff;
      // A track with nothing to tell is dropped but has been counted, so the numbers of later
      // tracks still match the file.
      if (!track.bytes().empty() || !track.fault.empty()) out.tracks.push_back(std::move(track));
    } else if (cutOff) {
      fault(*cutOff);
    }
    pos = start + available;
  }
  // A shortage of tracks is reported only when no other fault could explain it; more tracks than
  // announced are accepted.
  const bool faulty = !out.faults.empty() || std::any_of(out.tracks.begin(), out.tracks.end(),
                                                         [](const TrackSysex& t) { return !t.fault.empty(); });
  if (!faulty && static_cast<std::uint32_t>(tracks) < announcedTracks) {
    fault("the MIDI file announces " + std::to_string(announcedTracks) + " tracks but holds " + std::to_string(tracks));
  }
  return out;
}

}  // namespace vorquill::tool
