#pragma once

#include <cstdio>
#include <string>

#include "midi/midi_status.h"

namespace vorquill::tool {

// A K1 takes only MIDI data bytes in a record; 0x80 and up are status bytes.
inline bool isMidiData(unsigned char byte) { return midi::isData(byte); }

// Bytes that index text must not hold: the ASCII controls, DEL included.
inline bool isControlByte(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// "0x0A": how messages show a byte.
inline std::string hexByte(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

}  // namespace vorquill::tool
