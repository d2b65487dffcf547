// Stand-in until the WinMM link lands: the simulated K1s only.
#include <stdexcept>

#include "host/midi_link.h"
#include "host/midi_platform.h"

namespace vorquill {

// The option wins even when it holds an empty string, while an empty environment value counts as
// unset; with neither, there is nothing to search, so this throws.
std::string chooseMidiDevice(const std::optional<std::string>& option, const char* environment) {
  if (option) return *option;
  if (environment != nullptr && *environment != '\0') return environment;
  throw MidiLinkError("no MIDI device found; choose one with --midi DEVICE (--midi sim runs with a simulated K1)");
}

std::string midiDeviceListing() { return "No MIDI devices found.\n"; }

namespace platform {

// The list is static because callers get a reference, which must outlive the call.
const std::vector<MidiDeviceName>& midiDeviceForms() {
  static const std::vector<MidiDeviceName> forms;
  return forms;
}
const char* midiDeviceFormsInBrief() { return "a device name"; }
const std::vector<MidiDeviceName>& midiDeviceNames() {
  static const std::vector<MidiDeviceName> names;
  return names;
}
// Null for every name, without throwing, so a caller must test the result before using it.
std::unique_ptr<PortIo> openMidiDevice(const std::string&, Clock&) { return nullptr; }

}  // namespace platform
}  // namespace vorquill
