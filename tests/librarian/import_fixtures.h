#pragma once

// Small files of the kinds K1 owners hold, made byte by byte: Standard MIDI
// Files with SysEx events, sets of blocks, other instruments' dumps.
#include <cstddef>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "support/k1_dumps.h"

namespace vorquill::testing {

// A MIDI file's variable-length quantity: 7 bits a byte, high bit "more".
inline Bytes variableLength(std::size_t value) {
  Bytes bytes(1, static_cast<char>(value & 0x7F));
  while (value >>= 7) bytes.insert(bytes.begin(), static_cast<char>(0x80 | (value & 0x7F)));
  return bytes;
}

inline Bytes bigEndian(std::size_t value, int length) {
  Bytes bytes;
  for (int i = length - 1; i >= 0; --i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// A SysEx event: F0, the length, then the message without its F0.
inline Bytes sysexEvent(const Bytes& message, std::size_t delta = 0) {
  return variableLength(delta) + "\xF0" + variableLength(message.size() - 1) + message.substr(1);
}

// An escape event: F7, the length, the bytes as they stand.
inline Bytes escapeEvent(const Bytes& bytes, std::size_t delta = 0) {
  return variableLength(delta) + "\xF7" + variableLength(bytes.size()) + bytes;
}

// A message in two events: an F0 event with its first `split` bytes and an
// F7 event with the rest, as sequencers store long dumps.
inline Bytes splitSysexEvents(const Bytes& message, std::size_t split, std::size_t delta = 0) {
  return sysexEvent(message.substr(0, split)) + escapeEvent(message.substr(split), delta);
}

inline const Bytes kEndOfTrack = byteString({0x00, 0xFF, 0x2F, 0x00});

// A track chunk of these events (each with its delta time) and an end of
// track.
inline Bytes midiTrack(const Bytes& events) {
  const Bytes data = events + kEndOfTrack;
  return "MTrk" + bigEndian(data.size(), 4) + data;
}

inline Bytes midiFile(int format, const std::vector<Bytes>& tracks) {
  Bytes file = "MThd" + bigEndian(6, 4) + bigEndian(static_cast<std::size_t>(format), 2) + bigEndian(tracks.size(), 2) +
               bigEndian(96, 2);
  for (const Bytes& track : tracks) file += track;
  return file;
}

// Events no SysEx reader needs: a tempo, a track name, notes with running
// status.
inline Bytes musicEvents() {
  return byteString({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}) + byteString({0x00, 0xFF, 0x03, 0x02, 'K', '1'}) +
         byteString({0x00, 0x90, 0x3C, 0x64, 0x60, 0x3C, 0x00, 0x00, 0xC0, 0x05});
}

// A multi block: 32 records of 75 bytes with their checksums.
inline Bytes multiBlockDump(int memory) {
  std::vector<Bytes> multis;
  for (int i = 0; i < 32; ++i) multis.push_back(Bytes(75, static_cast<char>(0x10 + i)));
  return sysex::blockDump(multis, memory, 0x40, 1);
}

// A set: the K1's two single blocks and its multi block, 8091 bytes.
inline Bytes k1Set(int memory, const std::string& prefix) {
  return singleBlockDump(blockRecords(prefix + "a"), memory, 0x00) +
         singleBlockDump(blockRecords(prefix + "b"), memory, 0x20) + multiBlockDump(memory);
}

// A one-program dump of a K4 (machine 04): K4 singles are 131 bytes.
inline Bytes k4SingleDump() {
  return byteString({0xF0, 0x40, 0x00, 0x20, 0x00, 0x04, 0x00, 0x00}) + Bytes(131, 0x22) + "\x11\xF7";
}

// The fixtures of the importer's kinds of input, by name: the fuzz corpus
// is made of these too.
struct ImportFixture {
  const char* name;
  Bytes contents;
};

inline std::vector<ImportFixture> importFixtures() {
  const Bytes single = oneSingleDump(k1Record("Single"), 0x3F);  // an editor's scratch slot
  const Bytes block = singleBlockDump(blockRecords("B"), 0, 0x00);
  Bytes wrongChecksum = oneSingleDump(k1Record("Wrong"), 2);
  wrongChecksum[95] = static_cast<char>(wrongChecksum[95] ^ 0x01);
  Bytes clocked = oneSingleDump(k1Record("Clocked"), 1);
  clocked.insert(50, "\xF8");  // a MIDI clock byte inside the message
  return {
      {"format0.mid", midiFile(0, {midiTrack(musicEvents() + sysexEvent(single) + splitSysexEvents(block, 1000, 10))})},
      {"format1.mid", midiFile(1, {midiTrack(musicEvents()), midiTrack(sysexEvent(single, 5)),
                                   midiTrack(splitSysexEvents(block, 2000) + musicEvents())})},
      {"set.syx", k1Set(0, "I")},
      {"k4.syx", k4SingleDump() + single},
      // Two stray bytes, an Active Sensing byte, an unfinished message and a
      // stray data byte: 10 bytes skipped.
      {"stray.syx",
       Bytes("\x00\x01", 2) + single + "\xFE" + byteString({0xF0, 0x43, 0x10, 0x4C, 0x00}) + clocked + "\x7F"},
      {"checksum.syx", wrongChecksum},
      {"duplicates.syx", single + block + single},
  };
}

}  // namespace vorquill::testing
