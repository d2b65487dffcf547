// The platform's side of host/midi_link.h and host/midi_platform.h on
// Windows: the MIDI ports WinMM lists, paired by name (winmm_ports).
#include <algorithm>

#include "common/escaped_text.h"
#include "host/midi_link.h"
#include "host/midi_platform.h"
#include "host/windows/midi/winmm_messages.h"
#include "host/windows/midi/winmm_ports.h"
#include "host/windows/midi/winmm_stream.h"
#include "link/reopening_link.h"

namespace vorquill {
namespace {

const std::string kHowToChoose =
    "choose one with --midi DEVICE or the environment variable VORQUILL_MIDI (--midi sim runs with a simulated K1; "
    "'vorquill --help' lists the device names)";
const char* const kWhereLooked = "asked Windows for its MIDI IN and OUT ports";

template <typename Caps, typename Count, typename GetCaps>
std::vector<std::string> portNames(Count count, GetCaps getCaps) {
  std::vector<std::string> names;
  const UINT ports = count();
  for (UINT id = 0; id < ports; ++id) {
    Caps caps{};
    // A port whose caps cannot be read keeps its place, with no name to
    // choose it by.
    if (getCaps(id, &caps, sizeof caps) != MMSYSERR_NOERROR) {
      names.emplace_back();
      continue;
    }
    caps.szPname[MAXPNAMELEN - 1] = L'\0';
    names.push_back(utf8FromUtf16(reinterpret_cast<const char16_t*>(caps.szPname)));
  }
  return names;
}

// The ports Windows shows now, by their numbers.
struct FoundPorts {
  std::vector<std::string> in;
  std::vector<std::string> out;
};

FoundPorts findPorts() {
  return {portNames<MIDIINCAPSW>(midiInGetNumDevs, midiInGetDevCapsW),
          portNames<MIDIOUTCAPSW>(midiOutGetNumDevs, midiOutGetDevCapsW)};
}

std::vector<WinMmPortPair> pairsOf(const FoundPorts& ports) {
  std::vector<WinMmPortPair> pairs = pairPorts(ports.in, ports.out);
  pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [](const WinMmPortPair& pair) { return pair.name.empty(); }),
              pairs.end());
  return pairs;
}

std::vector<WinMmPortPair> findPortPairs() { return pairsOf(findPorts()); }

std::string shownPairLines(std::vector<WinMmPortPair> pairs) {
  for (auto& pair : pairs) pair.name = escapedText(pair.name);
  return portPairLines(pairs);
}

std::string shownPortLines(std::vector<std::string> names, PortDirection direction) {
  for (auto& name : names) name = escapedText(name);
  return portLines(names, direction);
}

std::string simulatedNames() {
  std::string names;
  for (const auto& entry : simulatedK1Names()) names += (names.empty() ? "" : ", ") + entry.name;
  return names;
}

// The stream for the pair `device` names now, by its name or number, or
// `byNameOnly`; throws MidiLinkError.
std::unique_ptr<MidiStream> openPair(const std::string& device, bool byNameOnly = false) {
  const auto pairs = findPortPairs();
  bool several = false;
  const auto pair = byNameOnly ? findPortPairNamed(pairs, device, &several) : findPortPair(pairs, device, &several);
  const std::string name = "\"" + escapedText(device) + "\"";
  if (several) {
    throw MidiLinkError("several MIDI devices are named " + name + "; choose one by its number with --midi N:\n" +
                        shownPairLines(pairs));
  }
  if (!pair) {
    throw MidiLinkError("unknown MIDI device " + name + ": Windows shows no MIDI port of that name (names match " +
                        "exactly, case included) and it is no number in the listing, nor one of " + simulatedNames() +
                        "; check that the interface is plugged in; " + kListMidiHint);
  }
  const std::string shown = "\"" + escapedText(pair->name) + "\"";
  if (pair->inId < 0) {
    throw MidiLinkError("cannot use MIDI device " + shown +
                        ": Windows shows its MIDI OUT but no MIDI IN that pairs with it, and the K1 answers " +
                        "through MIDI IN; give both with --midi-in IN --midi-out OUT; " + kListMidiHint);
  }
  if (pair->outId < 0) {
    throw MidiLinkError("cannot use MIDI device " + shown +
                        ": Windows shows its MIDI IN but no MIDI OUT that pairs with it, and nothing reaches the " +
                        "K1 without MIDI OUT; give both with --midi-in IN --midi-out OUT; " + kListMidiHint);
  }
  return std::make_unique<WinMmStream>(*pair);
}

// The port of one direction that `port` names now (by its name alone, with
// `byNameOnly`); throws MidiLinkError.
int portId(const std::vector<std::string>& names, const std::string& port, PortDirection direction, bool byNameOnly) {
  bool several = false;
  const auto id = findPort(names, port, &several, byNameOnly);
  const char* const kind = direction == PortDirection::in ? "MIDI IN" : "MIDI OUT";
  const char* const option = direction == PortDirection::in ? "--midi-in" : "--midi-out";
  const std::string name = "\"" + escapedText(port) + "\"";
  if (several) {
    throw MidiLinkError(std::string("several ") + kind + " ports are named " + name + "; choose one by its number " +
                        "with " + option + " N:\n" + shownPortLines(names, direction));
  }
  if (!id) {
    throw MidiLinkError(std::string("unknown ") + kind + " port " + name + ": Windows shows no " + kind +
                        " port of that name (names match exactly, case included) and it is no number of one; " +
                        "check that the interface is plugged in; " + kListMidiHint);
  }
  return *id;
}

// The stream for the ports `in` and `out` name now, by their names or
// numbers, or `byNameOnly`; throws MidiLinkError.
std::unique_ptr<WinMmStream> openPorts(const std::string& in, const std::string& out, bool byNameOnly = false) {
  const FoundPorts ports = findPorts();
  const int inId = portId(ports.in, in, PortDirection::in, byNameOnly);
  const int outId = portId(ports.out, out, PortDirection::out, byNameOnly);
  WinMmPortPair pair{"", ports.in[static_cast<std::size_t>(inId)], ports.out[static_cast<std::size_t>(outId)], inId,
                     outId};
  return std::make_unique<WinMmStream>(pair);
}

}  // namespace

std::string chooseMidiDevice(const std::optional<std::string>& option, const char* environment) {
  if (option) return *option;
  if (environment != nullptr && *environment != '\0') return environment;
  const auto pairs = findPortPairs();
  std::vector<WinMmPortPair> candidates;
  for (const auto& pair : pairs) {
    if (pair.inId >= 0 && pair.outId >= 0) candidates.push_back(pair);
  }
  if (candidates.size() == 1) return candidates.front().name;
  if (candidates.empty()) {
    std::string message = std::string("no MIDI device found (") + kWhereLooked + "); connect one, or " + kHowToChoose;
    if (!pairs.empty()) message += "; what Windows shows has no MIDI IN and OUT pair:\n" + shownPairLines(pairs);
    throw MidiLinkError(message);
  }
  throw MidiLinkError("several MIDI devices found; " + kHowToChoose + ":\n" + shownPairLines(pairs));
}

std::string midiDeviceListing() {
  const FoundPorts ports = findPorts();
  const auto pairs = pairsOf(ports);
  if (pairs.empty()) return std::string("No MIDI devices found (") + kWhereLooked + ").\n";
  return "MIDI devices found:\n" + shownPairLines(pairs) + shownPortLines(ports.in, PortDirection::in) +
         shownPortLines(ports.out, PortDirection::out);
}

const char* midiDeviceNote() { return ""; }

namespace platform {

const std::vector<MidiDeviceName>& midiDeviceForms() {
  static const std::vector<MidiDeviceName> forms = {
      {"NAME",
       "a MIDI interface by the name 'vorquill --list-midi' shows for it, or the name of its MIDI IN or OUT, "
       "exactly, case included (\"2- UM-ONE\" and \"UM-ONE\" are two interfaces)"},
      {"N", "the interface numbered N by 'vorquill --list-midi'"},
  };
  return forms;
}

const char* midiDeviceFormsInBrief() { return "the name Windows shows for a MIDI interface, or its number N"; }

const std::vector<MidiDeviceName>& midiDeviceNames() {
  static const std::vector<MidiDeviceName> names;
  return names;
}

std::vector<std::string> usableMidiDevices() {
  std::vector<std::string> names;
  for (const auto& pair : findPortPairs()) {
    if (pair.inId >= 0 && pair.outId >= 0) names.push_back(pair.name);
  }
  return names;
}

// Windows' names are looked up where they are opened (openPair).
std::string midiDeviceHint(const std::string& /*device*/) { return ""; }

std::unique_ptr<PortIo> openMidiDevice(const std::string& device, Clock& clock) {
  // The first open says why it failed. A later one, after the interface
  // has gone, looks for it by its name alone: the numbers may have moved,
  // and another interface may have the one it had. Two of the name now
  // leave it gone, as either could be another.
  std::unique_ptr<MidiStream> stream = openPair(device);
  const std::string name = static_cast<WinMmStream&>(*stream).name();
  auto reopen = [name]() -> std::unique_ptr<MidiStream> {
    try {
      return openPair(name, true);
    } catch (const MidiLinkError&) {
      return nullptr;
    }
  };
  return std::make_unique<ReopeningLink>(std::move(stream), reopen, clock);
}

std::unique_ptr<PortIo> openMidiPorts(const std::string& in, const std::string& out, Clock& clock) {
  std::unique_ptr<WinMmStream> stream = openPorts(in, out);
  // Again by the ports' own names alone, as above.
  auto reopen = [in = stream->inName(), out = stream->outName()]() -> std::unique_ptr<MidiStream> {
    try {
      return openPorts(in, out, true);
    } catch (const MidiLinkError&) {
      return nullptr;
    }
  };
  return std::make_unique<ReopeningLink>(std::move(stream), reopen, clock);
}

}  // namespace platform
}  // namespace vorquill
