#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vorquill {

// ALSA's names for its raw MIDI ports, as amidi -l prints them:
// hw:CARD,DEVICE,SUBDEVICE, where CARD is the card's number or its id (the
// word in brackets in /proc/asound/cards, such as UMONE), DEVICE defaults
// to 0, and SUBDEVICE is one port of a device that has several.
struct AlsaName {
  std::string card;  // as written: a number or an id
  int device = 0;
  std::optional<int> subdevice;  // none: the first one free, as the device file gives it
};

// hw:CARD, hw:CARD,DEVICE or hw:CARD,DEVICE,SUBDEVICE; nothing for any
// other text.
std::optional<AlsaName> parseAlsaName(const std::string& text);

struct AlsaCard {
  int number = 0;
  std::string id;
  std::string name;  // its short name: "UM-ONE"; "" when not known
};
// The cards {proc}/asound/cards lists, in its order; none when it cannot
// be read.
std::vector<AlsaCard> alsaCards(const std::string& procRoot);

// The number of the card `card` names, by number or by id. Throws
// MidiLinkError for an id that no card has; `name` is the device name for
// the message.
int alsaCardNumber(const std::string& name, const std::string& card, const std::string& procRoot);

// What {proc}/asound/card{C}/midi{D} tells about a raw MIDI device: the
// name its driver gives it, and the subdevices with both an input and an
// output, in order (none when the file cannot be read).
struct AlsaPortInfo {
  std::string name;  // printable ASCII only
  std::vector<int> subdevices;
};
AlsaPortInfo alsaPortInfo(const std::string& procRoot, int card, int device);

// hw:1,0 or hw:1,0,2 for a card given by number or id.
std::string alsaName(const std::string& card, int device, std::optional<int> subdevice = std::nullopt);

// For a device name that is none of ALSA's raw MIDI names but names a port
// another way, what to write instead, by what {proc}/asound tells: an ALSA
// sequencer address ("20:0", as aconnect -l shows it) or an interface's
// name ("UM-ONE", its card's or its port's) gets the hw: name of its raw
// MIDI port, by the card's id where there is one. "" for any other text.
std::string alsaNameHint(const std::string& device, const std::string& procRoot);

}  // namespace vorquill
