#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"

namespace vorquill::tool {

// Whether the bytes begin as a Standard MIDI File does, with "MThd".
bool isMidiFile(std::string_view bytes);

// The System Exclusive bytes of one track, as they would go out on a MIDI
// cable: an F0 event gives F0 and its data, an F7 event its data alone (the
// next part of a message, or bytes sent as they stand).
class TrackSysex {
 public:
  explicit TrackSysex(int track) : track_(track) {}

  int track() const { return track_; }  // 1 for the file's first track
  const Bytes& bytes() const { return bytes_; }
  // Where bytes()[position] stands in the file.
  std::size_t fileOffset(std::size_t position) const;
  void append(std::string_view data, std::size_t fileOffset);

  std::string fault;  // why the track was not read to its end, naming the offset

 private:
  struct Piece {
    std::size_t position;  // in bytes_
    std::size_t offset;    // in the file
  };
  int track_;
  Bytes bytes_;
  std::vector<Piece> pieces_;  // one where bytes stop following each other in the file
};

struct MidiFileSysex {
  std::vector<TrackSysex> tracks;   // those with System Exclusive bytes or a fault, in file order
  std::vector<std::string> faults;  // of the file's chunks, each naming its offset
};

// Reads the tracks (MTrk chunks) of a Standard MIDI File of any format and
// takes their System Exclusive events. Chunks of other types are passed
// over. A track is read up to its first malformed event and a file up to
// its first malformed chunk; what was read before is kept.
MidiFileSysex readMidiFile(std::string_view file);

}  // namespace vorquill::tool
