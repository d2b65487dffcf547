#pragma once

#include <stdexcept>

namespace vorquill {

// A MIDI link that cannot be chosen or opened. The text is for the user: it
// names the device, the cause and what to do next.
class MidiLinkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vorquill
