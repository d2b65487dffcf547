#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "midi/port_io.h"

// What each platform folder provides behind midi_link.h; chooseMidiDevice
// and midiDeviceListing come from it as they stand.
namespace vorquill::platform {

struct MidiDeviceName {
  std::string name;  // as --midi takes it, or a form such as PATH
  std::string description;
};

// Forms that name a device (hw:CARD,DEVICE, PATH): in --help before the
// simulated K1s.
const std::vector<MidiDeviceName>& midiDeviceForms();
// The forms as a message names them: "hw:CARD,DEVICE or a device path ...".
const char* midiDeviceFormsInBrief();
// Fixed names (ports): in --help and messages after the simulated K1s.
const std::vector<MidiDeviceName>& midiDeviceNames();

// The names of the devices found that a link could use, in the order
// --list-midi shows them.
std::vector<std::string> usableMidiDevices();

// For a name that is none of its names or forms, what the user may have
// meant, in the platform's names ("that is an ALSA sequencer address, ...:
// the port behind it is hw:UMONE,0"); "" for nothing to say.
std::string midiDeviceHint(const std::string& device);

// The link to a device of this platform; nothing when `device` is none of
// its names or forms. Throws MidiLinkError when it cannot be opened.
std::unique_ptr<PortIo> openMidiDevice(const std::string& device, Clock& clock);

// The link with MIDI IN from `in` and MIDI OUT to `out`, the platform's
// names of a port or device each. Throws MidiLinkError when either is none
// of them or cannot be opened.
std::unique_ptr<PortIo> openMidiPorts(const std::string& in, const std::string& out, Clock& clock);

}  // namespace vorquill::platform
