#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorquill {

struct FoundMidiDevice {
  std::string name;         // what --midi takes: hw:1,0, or the path
  std::string path;         // the device file
  std::string description;  // the ALSA port's name; "" when not known
  // Why this user may not open it for reading and writing, and what to do;
  // nothing when it may.
  std::optional<std::string> noAccess{};
  std::string alias{};  // the same port by its card's id: hw:UMONE,0; "" when not known
  // Its subdevices with both MIDI IN and MIDI OUT, when ALSA names them.
  std::vector<int> subdevices{};
};

struct FoundMidiDevices {
  std::vector<FoundMidiDevice> alsa;  // {dev}/snd/midiC*D*, by card and device
  std::vector<FoundMidiDevice> oss;   // {dev}/midi*, often the same ports again
};

// The raw MIDI devices present, with what {proc}/asound tells of ALSA's:
// the card's id (from cards), the port's name and its subdevices (from
// card{C}/midi{D}); and whether this user may open each.
FoundMidiDevices findMidiDevices(const std::string& devRoot = "/dev", const std::string& procRoot = "/proc");

// The devices a link would choose from: the ALSA raw MIDI ports, else the
// OSS devices.
const std::vector<FoundMidiDevice>& candidatesOf(const FoundMidiDevices& found);

// What --list-midi prints: a line per device, by each name --midi takes
// for it, and under a device with several subdevices a line for each; then
// what to do about those that this user may not open.
std::string listMidiDevices(const FoundMidiDevices& found);

// The device string to use: --midi, else VORQUILL_MIDI (unless empty), else
// the one ALSA raw MIDI port found, else the one OSS device. The devices are
// looked for only when neither names one. Throws MidiLinkError, listing what
// was found and how to choose, when that leaves none or several.
std::string chooseMidiDevice(const std::optional<std::string>& option, const char* environment,
                             const std::function<FoundMidiDevices()>& findDevices);

}  // namespace vorquill
