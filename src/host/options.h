#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vorquill {

struct Options {
  bool help = false;
  bool version = false;
  bool listMidi = false;
  std::optional<std::string> midiDevice;  // --midi DEVICE
};

// Reads the command line (without the program name). Throws
// std::invalid_argument with a message for the user on a usage error.
Options parseOptions(const std::vector<std::string>& arguments);

// The --help text.
std::string usageText();

}  // namespace vorquill
