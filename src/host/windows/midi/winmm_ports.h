#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vorquill {

// The MIDI ports Windows shows, as names: what pairs a MIDI IN with a MIDI
// OUT of one interface, what --midi, --midi-in and --midi-out take, and the
// lines that list them. No WinMM call: the names come in as arguments.

enum class PortDirection { in, out };

// A port's name with the decorations that tell its direction set aside,
// as drivers write them: "MIDIIN2 (X)" and "MIDIOUT2 (X)" are X, and so are
// "X In" and "X Out", "X _ MIDI IN" and "X MIDI OUT" ("In", "Input", "Out",
// "Output" as words of their own, and a "MIDI" just before them); with
// `withoutNumber` a trailing " (N)" goes too. Windows' own instance prefix
// ("2- X") stays: it tells two interfaces of one kind apart. Empty when
// nothing but decorations is left.
std::string undecoratedPortName(const std::string& name, PortDirection direction, bool withoutNumber);

// A MIDI IN and a MIDI OUT port of one interface, or a port that pairs
// with none.
struct WinMmPortPair {
  std::string name;     // the interface's name: the ports' own when they match, else what they share
  std::string inName;   // "" for none
  std::string outName;  // "" for none
  int inId = -1;        // WinMM's number of the port; -1: none
  int outId = -1;
};

// Pairs the ports Windows shows (a name per port id; "" for a port whose
// name could not be read, which pairs with none): a name with the same
// name first, then names that are the same once undecorated (any case),
// then once a trailing number is set aside too; the k-th port of a name
// with the k-th of the other direction. In the order of the out ports,
// then the in ports that paired with none; numbered from 1 in that order.
std::vector<WinMmPortPair> pairPorts(const std::vector<std::string>& inNames, const std::vector<std::string>& outNames);

// The pair `device` names among `pairs`: the interface's name or either
// port's name, exactly (case too), else its number in the listing. Nothing
// when neither. `several` is set when the name is that of more than one
// pair.
std::optional<WinMmPortPair> findPortPair(const std::vector<WinMmPortPair>& pairs, const std::string& device,
                                          bool* several = nullptr);
// The same by a name only, never by a number: how the link finds the
// interface it had once it is back, whose number may be another's now.
std::optional<WinMmPortPair> findPortPairNamed(const std::vector<WinMmPortPair>& pairs, const std::string& name,
                                               bool* several = nullptr);

// The port of one direction `port` names among `names`: its name exactly,
// else (unless `byNameOnly`) its number from 1. Nothing when neither;
// `several` is set when more than one port has that name.
std::optional<int> findPort(const std::vector<std::string>& names, const std::string& port, bool* several = nullptr,
                            bool byNameOnly = false);

// The lines of --list-midi and of the messages that list the interfaces:
// number, name, and what the pair has.
std::string portPairLines(const std::vector<WinMmPortPair>& pairs);

// The lines that number the ports of one direction, for --midi-in and
// --midi-out; nothing when there are none.
std::string portLines(const std::vector<std::string>& names, PortDirection direction);

}  // namespace vorquill
