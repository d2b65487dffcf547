#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "k1/port_io.h"
#include "sim/k1_model.h"

namespace vorquill {

enum class MidiBackend { simulatedK1, directPorts, deviceFile };

// A fixed device name. hw:CARD,DEVICE and paths come on top of these.
struct MidiBackendName {
  std::string name;
  MidiBackend backend;
  K1Settings k1;  // for a simulated K1
  std::string description;
};
const std::vector<MidiBackendName>& midiBackendNames();

// What a device string names.
struct MidiDeviceChoice {
  MidiBackend backend;
  std::string name;  // as given
  K1Settings k1;     // for a simulated K1
  std::string path;  // for a device file
};

// Reads a device string: a name from the table (exactly, lower case),
// hw:CARD,DEVICE or hw:CARD (ALSA's raw MIDI /dev/snd/midiC{CARD}D{DEVICE}),
// or a path (anything with a '/'). Nothing for anything else.
std::optional<MidiDeviceChoice> parseMidiDevice(const std::string& device);

// The PortIo for a device string: an MPU-401 emulation in front of a
// simulated K1 or a device file, or the ports themselves. Throws
// MidiLinkError for an unknown name or a device that cannot be opened.
std::unique_ptr<PortIo> openMidiLink(const std::string& device, Clock& clock);

// The device names, a line each, for --help.
std::string midiDeviceHelp();

}  // namespace vorquill
