#pragma once

#include <string>
#include <vector>

#include "host/midi_link.h"

namespace vorquill {

struct Options {
  bool help = false;
  bool version = false;
  bool listMidi = false;
  MidiChoice midi;  // --midi DEVICE, or --midi-in IN and --midi-out OUT
};

// Reads the command line (without the program name). Throws
// std::invalid_argument with a message for the user on a usage error.
Options parseOptions(const std::vector<std::string>& arguments);

// The --help text.
std::string usageText();

}  // namespace vorquill
