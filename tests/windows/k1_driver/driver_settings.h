#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "sim/k1_model.h"

namespace vorquill::k1driver {

// The interface and the K1 behind it, as the settings variable chose them.
struct DriverSettings {
  K1Settings k1;
  bool present = true;                           // false: "unplugged"
  std::optional<std::size_t> unplugAfter;        // bytes to the K1 before it goes
  std::optional<std::size_t> unplugAfterAnswer;  // bytes from the K1 before it goes
  std::optional<long> backAfterMs;               // it comes back this long after it went
  std::optional<long> clockMs;                   // a MIDI clock byte on MIDI IN this often
  bool numberedNames = false;                    // "MIDIIN2 (VQ-1)" and "MIDIOUT2 (VQ-1)"
  bool keepsBuffers = false;                     // once gone, what was queued stays until a reset

  bool operator==(const DriverSettings& other) const {
    return k1.channel == other.k1.channel && k1.memoryProtect == other.k1.memoryProtect &&
           k1.cardInserted == other.k1.cardInserted && k1.midiOutConnected == other.k1.midiOutConnected &&
           present == other.present && unplugAfter == other.unplugAfter &&
           unplugAfterAnswer == other.unplugAfterAnswer && numberedNames == other.numberedNames &&
           keepsBuffers == other.keepsBuffers;
  }
  bool operator!=(const DriverSettings& other) const { return !(*this == other); }
};

// The settings a text names (see kSettingsVariable), or nothing for a text
// with a word it does not know.
std::optional<DriverSettings> parseSettings(const std::string& text);

}  // namespace vorquill::k1driver
