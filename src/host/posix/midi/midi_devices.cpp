#include "host/posix/midi/midi_devices.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <tuple>

#include "host/midi_link.h"
#include "host/midi_platform.h"
#include "host/posix/midi/alsa_names.h"
#include "host/posix/midi/midi_device.h"

namespace vorquill {
namespace {

const std::string kHowToChoose =
    "choose one with --midi DEVICE or the environment variable VORQUILL_MIDI (--midi sim runs with a simulated K1; "
    "'vorquill --help' lists the device names)";

std::vector<std::string> entriesOf(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  return names;
}

// The number at `text`[position], read up to a non-digit; -1 for none.
int numberAt(const std::string& text, std::size_t& position) {
  const std::size_t start = position;
  while (position < text.size() && std::isdigit(static_cast<unsigned char>(text[position])) && position - start < 4) {
    ++position;
  }
  return position == start ? -1 : std::stoi(text.substr(start, position - start));
}

// midiC{card}D{device}, and nothing else.
std::optional<std::pair<int, int>> alsaNumbers(const std::string& name) {
  if (name.compare(0, 5, "midiC") != 0) return std::nullopt;
  std::size_t position = 5;
  const int card = numberAt(name, position);
  if (card < 0 || position >= name.size() || name[position] != 'D') return std::nullopt;
  ++position;
  const int device = numberAt(name, position);
  if (device < 0 || position != name.size()) return std::nullopt;
  return std::make_pair(card, device);
}

// midi, midi0, midi1, ...
bool isOssName(const std::string& name) {
  if (name.compare(0, 4, "midi") != 0) return false;
  return std::all_of(name.begin() + 4, name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::string padded(const std::string& text, std::size_t width) {
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// One device a line: name, its card id's name, path (when it differs
// from the name), with `access` whether this user may open it, and ALSA's
// name for it; under it a line for each of several subdevices.
std::string deviceLines(const std::vector<FoundMidiDevice>& devices, bool access = false) {
  struct Row {
    std::string name;
    std::string alias;
    std::string path;
    std::string access;
    std::string description;
  };
  std::vector<Row> rows;
  for (const auto& device : devices) {
    rows.push_back({device.name, device.alias, device.path == device.name ? "" : device.path,
                    device.noAccess ? "no access" : "access ok", device.description});
    if (device.subdevices.size() < 2) continue;
    for (std::size_t i = 0; i < device.subdevices.size(); ++i) {
      const std::string number = "," + std::to_string(device.subdevices[i]);
      rows.push_back({"  " + device.name + number, device.alias.empty() ? "" : device.alias + number, "", "",
                      "MIDI IN and OUT " + std::to_string(i + 1) + " of " + std::to_string(device.subdevices.size())});
    }
  }
  std::size_t nameWidth = 0;
  std::size_t aliasWidth = 0;
  std::size_t pathWidth = 0;
  for (const Row& row : rows) {
    nameWidth = std::max(nameWidth, row.name.size());
    aliasWidth = std::max(aliasWidth, row.alias.size());
    pathWidth = std::max(pathWidth, row.path.size());
  }
  std::string text;
  for (const Row& row : rows) {
    std::string line = "  " + padded(row.name, nameWidth) + "  ";
    if (aliasWidth > 0) line += padded(row.alias, aliasWidth) + "  ";
    line += padded(row.path, pathWidth) + "  ";
    if (access) line += padded(row.access, 9) + "  ";
    line += row.description;
    while (line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

}  // namespace

FoundMidiDevices findMidiDevices(const std::string& devRoot, const std::string& procRoot) {
  FoundMidiDevices found;
  std::vector<std::tuple<int, int, FoundMidiDevice>> alsa;
  const std::vector<AlsaCard> cards = alsaCards(procRoot);
  for (const auto& name : entriesOf(devRoot + "/snd")) {
    const auto numbers = alsaNumbers(name);
    if (!numbers) continue;
    const auto [card, device] = *numbers;
    AlsaPortInfo port = alsaPortInfo(procRoot, card, device);
    const std::string path = devRoot + "/snd/" + name;
    FoundMidiDevice entry{alsaName(std::to_string(card), device), path, port.name, accessProblem(path)};
    for (const AlsaCard& known : cards) {
      if (known.number == card) entry.alias = alsaName(known.id, device);
    }
    entry.subdevices = std::move(port.subdevices);
    alsa.emplace_back(card, device, std::move(entry));
  }
  std::sort(alsa.begin(), alsa.end(), [](const auto& a, const auto& b) {
    return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
  });
  for (auto& entry : alsa) found.alsa.push_back(std::move(std::get<2>(entry)));

  for (const auto& name : entriesOf(devRoot)) {
    const std::string path = devRoot + "/" + name;
    if (isOssName(name)) found.oss.push_back({path, path, "", accessProblem(path)});
  }
  std::sort(found.oss.begin(), found.oss.end(), [](const auto& a, const auto& b) {
    return std::make_pair(a.path.size(), a.path) < std::make_pair(b.path.size(), b.path);  // midi2 before midi10
  });
  return found;
}

std::string listMidiDevices(const FoundMidiDevices& found) {
  std::vector<FoundMidiDevice> all = found.alsa;
  all.insert(all.end(), found.oss.begin(), found.oss.end());
  if (all.empty()) return "No MIDI devices found (looked for /dev/snd/midiC*D* and /dev/midi*).\n";
  std::string text = "MIDI devices found:\n" + deviceLines(all, true);
  for (const auto& device : all) {
    if (device.noAccess) text += "No access to " + device.name + ": " + *device.noAccess + ".\n";
  }
  return text;
}

const std::vector<FoundMidiDevice>& candidatesOf(const FoundMidiDevices& found) {
  return found.alsa.empty() ? found.oss : found.alsa;
}

std::string chooseMidiDevice(const std::optional<std::string>& option, const char* environment,
                             const std::function<FoundMidiDevices()>& findDevices) {
  if (option) return *option;
  if (environment != nullptr && *environment != '\0') return environment;
  const FoundMidiDevices found = findDevices();
  const auto& candidates = candidatesOf(found);
  if (candidates.size() == 1) return candidates.front().name;
  if (candidates.empty()) {
    throw MidiLinkError("no MIDI device found (looked for /dev/snd/midiC*D* and /dev/midi*); connect one, or " +
                        kHowToChoose);
  }
  throw MidiLinkError("several MIDI devices found; " + kHowToChoose + ":\n" + deviceLines(candidates));
}

// The platform's side of host/midi_link.h.
std::string chooseMidiDevice(const std::optional<std::string>& option, const char* environment) {
  return chooseMidiDevice(option, environment, [] { return findMidiDevices(); });
}

std::string midiDeviceListing() { return listMidiDevices(findMidiDevices()); }

namespace platform {

std::vector<std::string> usableMidiDevices() {
  std::vector<std::string> names;
  const FoundMidiDevices found = findMidiDevices();
  for (const FoundMidiDevice& device : candidatesOf(found)) names.push_back(device.name);
  return names;
}

}  // namespace platform

}  // namespace vorquill
