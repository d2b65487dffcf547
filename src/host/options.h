#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/midi_link.h"

namespace vorquill {

struct Options {
  bool help = false;
  bool version = false;
  bool listMidi = false;
  MidiChoice midi;                     // --midi DEVICE, or --midi-in IN and --midi-out OUT
  std::optional<std::string> library;  // --library DIR
};

// Reads the command line (without the program name). Throws
// std::invalid_argument with a message for the user on a usage error.
Options parseOptions(const std::vector<std::string>& arguments);

// The folder the library is read from: --library DIR, else the environment
// variable VORQUILL_LIBRARY (its value, nothing when it is not set), else the
// current folder ("."). An empty value counts as not set.
std::string libraryFolderOf(const Options& options, const std::optional<std::string>& environmentValue);

// The --help text.
std::string usageText();

}  // namespace vorquill
