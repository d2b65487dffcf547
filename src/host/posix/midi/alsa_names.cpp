/*
 * Parses ALSA raw MIDI names such as hw:UMONE,0, looks up cards and ports in the text files below
 * procRoot/asound, and words a hint when the user typed something else. parseAlsaName checks the
 * form alone; alsaCardNumber and alsaPortInfo then tie a name to what the kernel lists.
 * alsaNameHint goes the other way, from a sequencer address or a plain name to hw: names. Files
 * are read afresh on every call, and one that is absent gives an empty result, not an error.
 */
#include "host/posix/midi/alsa_names.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>

#include "host/midi_link.h"

namespace vorquill {
namespace {

// ALSA numbers cards and devices below 32 and 256; three digits leave room.
constexpr std::size_t kMaxNumberLength = 3;
// A card's id is at most 15 characters.
constexpr std::size_t kMaxIdLength = 15;
// Raw MIDI devices of a card looked for by a hint: ALSA allows 8.
constexpr int kMaxDevicesLooked = 8;

// The length limit also keeps std::stoi from overflowing: whatever passes is between 0 and 999, so
// callers convert without a further check.
bool isNumber(const std::string& text) {
  return !text.empty() && text.size() <= kMaxNumberLength &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Letters, digits and '_', beginning with a letter, as the kernel makes ids.
bool isCardId(const std::string& text) {
  // Requiring a letter first keeps ids and card numbers apart, so a text is never both.
  if (text.empty() || text.size() > kMaxIdLength || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Gives at least one field and keeps empty ones: "1,,2" becomes "1", "" and "2", which lets the
// caller refuse the gap.
std::vector<std::string> fieldsOf(const std::string& text) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    fields.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

// For a terminal: printable ASCII only, so no driver's name can act as an
// escape sequence.
std::string printable(std::string line) {
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  }
  return line;
}

}  // namespace

// Takes hw:CARD with an optional device and subdevice, and does not ask whether they exist. "hw:"
// alone leaves one empty field and is refused, as is a fourth field.
std::optional<AlsaName> parseAlsaName(const std::string& text) {
  const std::string prefix = "hw:";
  if (text.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const std::vector<std::string> fields = fieldsOf(text.substr(prefix.size()));
  if (fields.size() > 3 || !(isNumber(fields[0]) || isCardId(fields[0]))) return std::nullopt;
  for (std::size_t i = 1; i < fields.size(); ++i) {
    if (!isNumber(fields[i])) return std::nullopt;
  }
  AlsaName name;
  // The round trip through a number drops leading zeros, so hw:01 and hw:1 give the same card.
  name.card = isNumber(fields[0]) ? std::to_string(std::stoi(fields[0])) : fields[0];
  if (fields.size() > 1) name.device = std::stoi(fields[1]);
  if (fields.size() > 2) name.subdevice = std::stoi(fields[2]);
  return name;
}

std::vector<AlsaCard> alsaCards(const std::string& procRoot) {
  // " 1 [UMONE          ]: USB-Audio - UM-ONE", then a line of its long name:
  // the number, the id, the driver and the short name.
  std::ifstream in(procRoot + "/asound/cards");
  std::vector<AlsaCard> cards;
  for (std::string line; std::getline(in, line);) {
    // In the sample line `number` is 1, `open` 2 and `close` 19; the first space after the id is
    // at 9, so the id is the five characters from 4, UMONE. A find that starts from npos gives
    // npos again, so one test after all three is enough. It also skips long-name lines without the
    // brackets.
    const std::size_t number = line.find_first_not_of(' ');
    const std::size_t open = line.find(" [", number);
    const std::size_t close = line.find("]:", open);
    if (number == std::string::npos || open == std::string::npos || close == std::string::npos) continue;
    const std::string digits = line.substr(number, open - number);
    // The id is padded to 15 characters, or fills them.
    const std::size_t end = std::min(line.find(' ', open + 2), close);
    const std::string id = line.substr(open + 2, end - (open + 2));
    if (!isNumber(digits) || id.empty()) continue;
    const std::size_t dash = line.find(" - ", close);
    cards.push_back({std::stoi(digits), id, dash == std::string::npos ? "" : printable(line.substr(dash + 3))});
  }
  return cards;
}

// A number is returned as it stands, without looking whether such a card exists; an id must match
// exactly, including case. `name` serves only the message.
int alsaCardNumber(const std::string& name, const std::string& card, const std::string& procRoot) {
  if (isNumber(card)) return std::stoi(card);
  const std::vector<AlsaCard> cards = alsaCards(procRoot);
  for (const AlsaCard& known : cards) {
    if (known.id == card) return known.number;
  }
  std::string ids;
  // Each entry begins with ", ", so the message skips the first two characters, and does so only
  // when there are cards.
  for (const AlsaCard& known : cards) ids += ", " + std::to_string(known.number) + " " + known.id;
  throw MidiLinkError("unknown MIDI device \"" + name + "\": no sound card has the id \"" + card + "\" (" +
                      (cards.empty() ? std::string("no sound card found") : "cards: " + printable(ids.substr(2))) +
                      "); " + kListMidiHint);
}

// An empty name in the result means that the port's file could not be read or had no usable first
// line.
AlsaPortInfo alsaPortInfo(const std::string& procRoot, int card, int device) {
  std::ifstream in(procRoot + "/asound/card" + std::to_string(card) + "/midi" + std::to_string(device));
  AlsaPortInfo info;
  std::string line;
  if (!std::getline(in, line)) return info;
  info.name = printable(line);
  // Then "Output N" and "Input N" for each subdevice, each with its counts.
  std::set<int> outputs;
  std::set<int> inputs;
  // Returns -1 for a line of another kind, such as the counts, because 0 is a valid subdevice
  // number.
  const auto numberAfter = [](const std::string& text, const std::string& word) {
    if (text.compare(0, word.size(), word) != 0) return -1;
    const std::string rest = printable(text.substr(word.size()));
    return isNumber(rest) ? std::stoi(rest) : -1;
  };
  while (std::getline(in, line)) {
    if (const int output = numberAfter(line, "Output "); output >= 0) outputs.insert(output);
    if (const int input = numberAfter(line, "Input "); input >= 0) inputs.insert(input);
  }
  // Keeps the subdevices that have both an output and an input. With outputs 0 and 1 but input 0
  // alone, only 0 remains. The sets supply the sorted order that set_intersection needs.
  std::set_intersection(outputs.begin(), outputs.end(), inputs.begin(), inputs.end(),
                        std::back_inserter(info.subdevices));
  return info;
}

// Without a subdevice the name has two parts, as hw:UMONE,0; with subdevice 1 it is hw:UMONE,0,1.
std::string alsaName(const std::string& card, int device, std::optional<int> subdevice) {
  return "hw:" + card + "," + std::to_string(device) + (subdevice ? "," + std::to_string(*subdevice) : "");
}

namespace {

// The kernel's sequencer gives card N's raw MIDI ports to client 16 + 4 N
// (clients 0-15 are its own, from 128 on programs'), and to device D,
// subdevice S of the card its port 32 D + S.
constexpr int kFirstCardClient = 16;
constexpr int kClientsPerCard = 4;
constexpr int kFirstProgramClient = 128;
constexpr int kPortsPerDevice = 32;

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The raw MIDI devices {proc}/asound/card{N} has: midi0, midi1, ...
std::vector<int> rawMidiDevices(const std::string& procRoot, int card) {
  std::vector<int> devices;
  // Tries every number instead of stopping at the first gap, so a card with midi0 and midi2 gives
  // both.
  for (int device = 0; device < kMaxDevicesLooked; ++device) {
    std::ifstream in(procRoot + "/asound/card" + std::to_string(card) + "/midi" + std::to_string(device));
    if (in) devices.push_back(device);
  }
  return devices;
}

// "hw:UMONE,0 (card 1, UM-ONE)", by the card's id as --list-midi shows it.
std::string portText(const AlsaCard& card, int device, std::optional<int> subdevice) {
  return alsaName(card.id, device, subdevice) + " (card " + std::to_string(card.number) +
         (card.name.empty() ? "" : ", " + card.name) + ")";
}

// Gives "a", "a or b" or "a, b or c". The test for the first part comes before that for the last,
// so a single part gets no " or ".
std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == parts.size() ? " or " : ", ") + parts[i];
  }
  return text;
}

// Turns client:port back into a card's port. 20:33 gives card (20 - 16) / 4 = 1, device 33 / 32 =
// 1 and subdevice 1. Clients 17 to 19 leave a remainder and belong to no card, so they get the
// general wording, as does a port that is not found.
std::string sequencerHint(int client, int port, const std::string& procRoot) {
  const std::string what = "that is an ALSA sequencer address, and --midi takes ALSA's raw MIDI ports";
  if (client < kFirstCardClient || client >= kFirstProgramClient ||
      (client - kFirstCardClient) % kClientsPerCard != 0) {
    return what + ", by their hw: names";
  }
  const int number = (client - kFirstCardClient) / kClientsPerCard;
  const int device = port / kPortsPerDevice;
  const int subdevice = port % kPortsPerDevice;
  for (const AlsaCard& card : alsaCards(procRoot)) {
    if (card.number != number) continue;
    const AlsaPortInfo info = alsaPortInfo(procRoot, number, device);
    if (info.name.empty()) break;
    // The subdevice is named only when it matters: 20:0 on a port with one subdevice gives
    // hw:UMONE,0, but 20:1 names subdevice 1 even if the port does not list several.
    const bool several = info.subdevices.size() > 1 || subdevice > 0;
    return what + ": the port behind it is " +
           portText(card, device, several ? std::optional<int>(subdevice) : std::nullopt);
  }
  return what + ", by their hw: names";
}

}  // namespace

std::string alsaNameHint(const std::string& device, const std::string& procRoot) {
  const std::size_t colon = device.find(':');
  // Both sides must be numbers, so a text such as hw:1 is not taken for a sequencer address and
  // goes on to the comparison of names.
  if (colon != std::string::npos && isNumber(device.substr(0, colon)) && isNumber(device.substr(colon + 1))) {
    return sequencerHint(std::stoi(device.substr(0, colon)), std::stoi(device.substr(colon + 1)), procRoot);
  }
  const std::string typed = lowerCase(device);
  // Nothing typed would otherwise equal the empty name of a card whose line has no " - ".
  if (typed.empty()) return "";
  std::vector<std::string> ports;
  for (const AlsaCard& card : alsaCards(procRoot)) {
    const bool cardMatches = typed == lowerCase(card.id) || typed == lowerCase(card.name);
    for (const int number : rawMidiDevices(procRoot, card.number)) {
      const std::string port = lowerCase(alsaPortInfo(procRoot, card.number, number).name);
      // The added space makes the match end at a word: "um-one" finds "um-one midi 1" but not
      // "um-one2". A card that matches by id or name brings in all its ports, whatever they are
      // called.
      const bool portMatches = port == typed || port.compare(0, typed.size() + 1, typed + " ") == 0;
      if (cardMatches || portMatches) ports.push_back(portText(card, number, std::nullopt));
    }
  }
  if (ports.empty()) return "";
  return std::string(ports.size() == 1 ? "the raw MIDI port of that name is "
                                       : "the raw MIDI ports of that name are ") +
         joined(ports);
}

}  // namespace vorquill
