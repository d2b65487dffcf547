#include "host/midi_link.h"

#include <algorithm>
#include <utility>

#include "host/midi_platform.h"
#include "link/mpu401_emulation.h"
#include "sim/simulated_k1.h"

namespace vorquill {
namespace {

// A name, then its description from this column on, in lines of at most
// kHelpWidth; a name that leaves no two blanks before the column has the
// description below it.
constexpr std::size_t kDescriptionColumn = 18;
constexpr std::size_t kHelpWidth = 79;

std::string unknownDevice(const std::string& device) {
  const std::string hint = platform::midiDeviceHint(device);
  if (!hint.empty()) return "unknown MIDI device \"" + device + "\": " + hint + "; " + kListMidiHint;
  std::string names;
  for (const auto& entry : simulatedK1Names()) names += entry.name + ", ";
  for (const auto& entry : platform::midiDeviceNames()) names += entry.name + ", ";
  return "unknown MIDI device \"" + device + "\"; use one of " + names + platform::midiDeviceFormsInBrief() + "; " +
         kListMidiHint;
}

}  // namespace

const std::vector<SimulatedK1Name>& simulatedK1Names() {
  static const std::vector<SimulatedK1Name> names = {
      {"sim", K1Settings{}, "a simulated K1 on channel 1, with a card, memory protect off"},
      {"sim:protect", K1Settings::memoryProtected(), "the simulated K1 with memory protect on"},
      {"sim:nocard", K1Settings::withoutCard(), "the simulated K1 without a card"},
      {"sim:silent", K1Settings::midiOutUnplugged(), "the simulated K1 with its MIDI OUT not connected"},
  };
  return names;
}

std::unique_ptr<PortIo> openMidiLink(const std::string& device, Clock& clock) {
  for (const auto& entry : simulatedK1Names()) {
    if (device == entry.name)
      return std::make_unique<Mpu401Emulation>(std::make_unique<SimulatedK1>(clock, entry.k1), clock);
  }
  auto link = platform::openMidiDevice(device, clock);
  if (!link) throw MidiLinkError(unknownDevice(device));
  return link;
}

std::vector<std::string> midiDevicesToAsk(const std::optional<std::string>& option, const char* environment,
                                          const std::function<std::vector<std::string>()>& found) {
  if (!option && (environment == nullptr || *environment == '\0')) {
    std::vector<std::string> devices = found ? found() : platform::usableMidiDevices();
    if (devices.size() > 1) return devices;
  }
  return {chooseMidiDevice(option, environment)};
}

std::optional<std::string> midiChoiceProblem(const MidiChoice& choice) {
  for (const auto& [value, option] : {std::pair{&choice.device, "--midi"}, std::pair{&choice.in, "--midi-in"},
                                      std::pair{&choice.out, "--midi-out"}}) {
    if (*value && (*value)->empty()) return std::string(option) + " needs a device name";
  }
  if (choice.device && (choice.in || choice.out)) {
    return std::string("--midi names the link, and so do --midi-in and --midi-out: give one or the other");
  }
  if (choice.in.has_value() != choice.out.has_value()) {
    return std::string(choice.in ? "--midi-in" : "--midi-out") + " needs " + (choice.in ? "--midi-out" : "--midi-in") +
           " too: the K1 answers through MIDI IN and listens on MIDI OUT (--midi names both of one interface)";
  }
  return std::nullopt;
}

std::unique_ptr<PortIo> openChosenMidiLink(const MidiChoice& choice, const char* environment, Clock& clock,
                                           std::string* chosen) {
  if (!choice.in || !choice.out) {
    const std::string device = chooseMidiDevice(choice.device, environment);
    if (chosen != nullptr) *chosen = device;
    return openMidiLink(device, clock);
  }
  if (chosen != nullptr) *chosen = *choice.in + " and " + *choice.out;
  for (const std::string* port : {&*choice.in, &*choice.out}) {
    for (const auto& entry : simulatedK1Names()) {
      if (*port == entry.name) {
        throw MidiLinkError("the simulated K1 \"" + entry.name + "\" is both ends of a link: give it with --midi " +
                            entry.name + ", not with --midi-in and --midi-out");
      }
    }
  }
  return platform::openMidiPorts(*choice.in, *choice.out, clock);
}

std::string midiDeviceHelp() {
  std::string text;
  const auto line = [&](const std::string& name, const std::string& description) {
    std::string current = "  " + name;
    if (current.size() + 2 > kDescriptionColumn) {
      text += current + "\n";
      current.clear();
    }
    current.resize(kDescriptionColumn, ' ');
    std::size_t start = 0;
    bool first = true;
    while (start < description.size()) {
      const std::size_t end = std::min(description.find(' ', start), description.size());
      const std::string word = description.substr(start, end - start);
      if (!first && current.size() + 1 + word.size() > kHelpWidth) {
        text += current + "\n";
        current = std::string(kDescriptionColumn, ' ');
        first = true;
      }
      current += (first ? "" : " ") + word;
      first = false;
      start = end + 1;
    }
    text += current + "\n";
  };
  for (const auto& entry : platform::midiDeviceForms()) line(entry.name, entry.description);
  for (const auto& entry : simulatedK1Names()) line(entry.name, entry.description);
  for (const auto& entry : platform::midiDeviceNames()) line(entry.name, entry.description);
  return text;
}

}  // namespace vorquill
