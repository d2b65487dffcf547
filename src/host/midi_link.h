#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/clock.h"
#include "midi/port_io.h"
#include "sim/k1_model.h"

namespace vorquill {

// The MIDI link as both programs see it, whatever the platform: the names
// of the simulated K1, which every platform takes, and the platform's own
// devices (on POSIX hw:CARD,DEVICE, device paths and the I/O ports).
// midi_link.cpp holds what is the same everywhere; chooseMidiDevice,
// midiDeviceListing and what midi_platform.h declares come from the
// platform's folder (src/host/posix/midi).

// A MIDI link that cannot be chosen or opened. The text is for the user: it
// names the device, the cause and what to do next.
class MidiLinkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The hint that ends a message about a device that is not there, the same
// from either program (vorquill-library --list-midi lists the same).
constexpr const char* kListMidiHint = "'vorquill --list-midi' shows the devices found";

// A simulated K1 by name: sim, sim:protect, ...
struct SimulatedK1Name {
  std::string name;
  K1Settings k1;
  std::string description;
};
const std::vector<SimulatedK1Name>& simulatedK1Names();

// The PortIo for a device string: an MPU-401 emulation in front of a
// simulated K1 by its name (exactly, lower case), else the platform's
// device. Throws MidiLinkError for an unknown name or a device that cannot
// be opened.
std::unique_ptr<PortIo> openMidiLink(const std::string& device, Clock& clock);

// The link as the command line names it: --midi DEVICE, or --midi-in IN
// and --midi-out OUT for an interface whose MIDI IN and OUT do not pair by
// themselves (or two interfaces).
struct MidiChoice {
  std::optional<std::string> device;  // --midi
  std::optional<std::string> in;      // --midi-in
  std::optional<std::string> out;     // --midi-out
};

// What is wrong with a choice as given, for a usage error: one of the two
// ports alone, both forms at once, an empty name. Nothing when it is sound.
std::optional<std::string> midiChoiceProblem(const MidiChoice& choice);

// The link of a sound choice: the two ports when given, else the device
// chooseMidiDevice(choice.device, environment) gives, which `chosen` is set
// to when given ("IN and OUT" for two ports). Throws MidiLinkError.
std::unique_ptr<PortIo> openChosenMidiLink(const MidiChoice& choice, const char* environment, Clock& clock,
                                           std::string* chosen = nullptr);

// The device string to use: `option` (--midi), else `environment`
// (VORQUILL_MIDI) unless empty, else the one device the platform finds; the
// devices are looked for only when neither names one. Throws
// MidiLinkError, listing what was found and how to choose, when that
// leaves none or several.
std::string chooseMidiDevice(const std::optional<std::string>& option, const char* environment);

// The devices a command that looks for the K1 itself asks in turn: the one
// that `option` or `environment` names, or the one the platform finds, or,
// when it finds several, each of them in its order. `found`, when given,
// stands for the platform's finding (the names of the usable devices).
// Throws MidiLinkError as chooseMidiDevice does when none is found.
std::vector<std::string> midiDevicesToAsk(const std::optional<std::string>& option, const char* environment,
                                          const std::function<std::vector<std::string>()>& found = nullptr);

// What --list-midi prints: the devices found and whether this user may use
// each.
std::string midiDeviceListing();

// The device names, a line each, for --help.
std::string midiDeviceHelp();

// What --help adds after the sentence on choosing a device, with its line
// breaks: how the platform's own names are granted ("\nUnder sudo, ..."),
// or nothing.
const char* midiDeviceNote();

}  // namespace vorquill
