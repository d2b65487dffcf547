/*
 * Pairs MIDI IN names with MIDI OUT names, looks up what a user typed, and formats the listings.
 * pairPorts compares keys made by undecoratedPortName in three stages, from exact to loosest, and
 * its result order gives the numbers that portPairLines prints and findPortPair accepts. The
 * functions share no state; a port's id is its index in the name list, so the lists must be in
 * WinMM's order.
 */
#include "host/windows/midi/winmm_ports.h"

#include <algorithm>
#include <sstream>

namespace vorquill {
namespace {

// ASCII letters only: other bytes, such as those of UTF-8 sequences, must match exactly.
char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  // The size test comes first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return folded(x) == folded(y); });
}

bool isOneOf(const std::string& word, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return sameIgnoringCase(word, w); });
}

bool isSeparator(const std::string& word) { return word.find_first_not_of("_-:/|") == std::string::npos; }

bool isNumberInParentheses(const std::string& word) {
  // The first non-digit after the opening parenthesis must be the last character: "(12)" passes,
  // while "()" is too short and "(1a)" stops early.
  return word.size() > 2 && word.front() == '(' && word.back() == ')' &&
         word.find_first_not_of("0123456789", 1) == word.size() - 1;
}

// "MIDIIN2 (X)" for in, "MIDIOUT2 (X)" for out: X; nothing for any other.
std::optional<std::string> numberedPortOf(const std::string& name, PortDirection direction) {
  const std::string head = direction == PortDirection::in ? "midiin" : "midiout";
  // The 3 is for " (" and ")", the least that must follow the head; the digits may be missing.
  if (name.size() < head.size() + 3 || !sameIgnoringCase(name.substr(0, head.size()), head)) return std::nullopt;
  std::size_t at = name.find_first_not_of("0123456789", head.size());
  if (at == std::string::npos || name.compare(at, 2, " (") != 0 || name.back() != ')') return std::nullopt;
  // In "MIDIIN2 (X)", 11 characters long, at is 7, so this takes 11 - 7 - 3 = 1 character from
  // index 9: X.
  return name.substr(at + 2, name.size() - at - 3);
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// A port's name at one stage of the pairing: as it is, undecorated, or
// undecorated without its trailing number.
enum class Stage { exact, undecorated, unnumbered };

std::string keyOf(const std::string& name, PortDirection direction, Stage stage) {
  if (stage == Stage::exact) return name;
  return undecoratedPortName(name, direction, stage == Stage::unnumbered);
}

bool sameKey(const std::string& a, const std::string& b, Stage stage) {
  // Unreadable names and names that were all decoration give empty keys; without this test they
  // would pair with each other.
  if (a.empty() || b.empty()) return false;
  return stage == Stage::exact ? a == b : sameIgnoringCase(a, b);
}

std::string padded(const std::string& text, std::size_t width) {
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

}  // namespace

// Works on whole words, so "Input" goes but "Inspire" stays, and runs of spaces become one. "X _
// MIDI IN" loses IN and the MIDI before it, then the separator left at the end, leaving X.
std::string undecoratedPortName(const std::string& name, PortDirection direction, bool withoutNumber) {
  std::vector<std::string> words;
  {
    std::istringstream in(numberedPortOf(name, direction).value_or(name));
    for (std::string word; in >> word;) words.push_back(word);
  }
  const bool in = direction == PortDirection::in;
  std::vector<std::string> kept;
  for (const auto& word : words) {
    // Only the port's own direction is dropped: an "Out" in the name of an in port stays.
    if (in ? isOneOf(word, {"in", "input"}) : isOneOf(word, {"out", "output"})) {
      // "X MIDI IN": the MIDI goes with it, unless it is all there is.
      if (!kept.empty() && sameIgnoringCase(kept.back(), "midi") && kept.size() > 1) kept.pop_back();
      continue;
    }
    kept.push_back(word);
  }
  while (!kept.empty() && isSeparator(kept.back())) kept.pop_back();
  while (!kept.empty() && isSeparator(kept.front())) kept.erase(kept.begin());
  // A name that is nothing but "(2)" keeps it, so the key does not become empty. Separators are
  // trimmed again afterwards, as "X - (2)" would leave "X -".
  if (withoutNumber && kept.size() > 1 && isNumberInParentheses(kept.back())) kept.pop_back();
  while (!kept.empty() && isSeparator(kept.back())) kept.pop_back();
  return joined(kept);
}

std::vector<WinMmPortPair> pairPorts(const std::vector<std::string>& inNames,
                                     const std::vector<std::string>& outNames) {
  std::vector<int> inOfOut(outNames.size(), -1);
  std::vector<Stage> stageOfOut(outNames.size(), Stage::exact);
  std::vector<bool> inTaken(inNames.size(), false);
  // The stages are the outer loop so that each out port has tried a strict match before any tries
  // a looser one. With in port "X" and out ports "X MIDI OUT" and "X", the second gets it by exact
  // name; the other order of loops would give it to the first.
  for (const Stage stage : {Stage::exact, Stage::undecorated, Stage::unnumbered}) {
    for (std::size_t out = 0; out < outNames.size(); ++out) {
      if (inOfOut[out] >= 0) continue;
      const std::string key = keyOf(outNames[out], PortDirection::out, stage);
      for (std::size_t in = 0; in < inNames.size(); ++in) {
        // Skipping in ports already taken is what pairs equal names in order: of two "X" on both
        // sides, the second out port gets the second in port.
        if (inTaken[in] || !sameKey(keyOf(inNames[in], PortDirection::in, stage), key, stage)) continue;
        inTaken[in] = true;
        inOfOut[out] = static_cast<int>(in);
        stageOfOut[out] = stage;
        break;
      }
    }
  }
  std::vector<WinMmPortPair> pairs;
  for (std::size_t out = 0; out < outNames.size(); ++out) {
    WinMmPortPair pair{outNames[out], "", outNames[out], inOfOut[out], static_cast<int>(out)};
    if (pair.inId >= 0) {
      pair.inName = inNames[static_cast<std::size_t>(pair.inId)];
      // The key of the stage that matched names the pair: "X MIDI OUT" paired once undecorated is
      // shown as "X", while an exact match keeps the full name.
      pair.name = keyOf(outNames[out], PortDirection::out, stageOfOut[out]);
    }
    pairs.push_back(pair);
  }
  for (std::size_t in = 0; in < inNames.size(); ++in) {
    if (!inTaken[in]) pairs.push_back({inNames[in], inNames[in], "", static_cast<int>(in), -1});
  }
  return pairs;
}

namespace {

// A number from 1 to `count` written plainly: no sign, no leading zero.
std::optional<std::size_t> listedNumber(const std::string& text, std::size_t count) {
  // Four digits at most keeps std::stoi from overflowing, and refusing a leading zero also refuses
  // 0, so callers can subtract 1 from the result.
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos || text[0] == '0') {
    return std::nullopt;
  }
  const auto number = static_cast<std::size_t>(std::stoi(text));
  if (number > count) return std::nullopt;
  return number;
}

}  // namespace

std::optional<WinMmPortPair> findPortPairNamed(const std::vector<WinMmPortPair>& pairs, const std::string& name,
                                               bool* several) {
  if (several != nullptr) *several = false;
  std::optional<WinMmPortPair> found;
  for (const auto& pair : pairs) {
    // An empty name would match the empty inName or outName of a port without a partner. A pair
    // that matches by more than one of its names still counts once.
    if (name.empty() || (pair.name != name && pair.inName != name && pair.outName != name)) continue;
    if (found) {
      if (several != nullptr) *several = true;
      // A second match withdraws the first, and only several tells this from a name not found.
      return std::nullopt;
    }
    found = pair;
  }
  return found;
}

std::optional<WinMmPortPair> findPortPair(const std::vector<WinMmPortPair>& pairs, const std::string& device,
                                          bool* several) {
  bool named = false;
  // A name shared by several pairs ends the search here: two pairs named "2" make "2" ambiguous,
  // not the second pair. The local flag is needed because several may be null.
  if (const auto found = findPortPairNamed(pairs, device, &named); found || named) {
    if (several != nullptr) *several = named;
    return found;
  }
  if (several != nullptr) *several = false;
  const auto number = listedNumber(device, pairs.size());
  if (!number) return std::nullopt;
  return pairs[*number - 1];
}

std::optional<int> findPort(const std::vector<std::string>& names, const std::string& port, bool* several,
                            bool byNameOnly) {
  if (several != nullptr) *several = false;
  std::optional<int> found;
  for (std::size_t id = 0; id < names.size(); ++id) {
    // Unreadable ports have empty names, so an empty request must not match them.
    if (port.empty() || names[id] != port) continue;
    if (found) {
      if (several != nullptr) *several = true;
      return std::nullopt;
    }
    found = static_cast<int>(id);
  }
  // A name wins over a number: a port called "1" is found by name even when it is listed third.
  if (found || byNameOnly) return found;
  const auto number = listedNumber(port, names.size());
  if (!number) return std::nullopt;
  return static_cast<int>(*number - 1);
}

std::string portPairLines(const std::vector<WinMmPortPair>& pairs) {
  std::size_t nameWidth = 0;
  for (const auto& pair : pairs) nameWidth = std::max(nameWidth, pair.name.size());
  // The highest number sets the column: with 12 pairs the width is 2, and 1 to 9 get a space in
  // front.
  const std::size_t numberWidth = std::to_string(pairs.size()).size();
  std::string text;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto& pair = pairs[i];
    const std::string number = std::to_string(i + 1);
    std::string line =
        "  " + std::string(numberWidth - number.size(), ' ') + number + "  " + padded(pair.name, nameWidth) + "  ";
    if (pair.inId >= 0 && pair.outId >= 0) {
      line += "MIDI IN and OUT";
    } else if (pair.outId >= 0) {
      line += "MIDI OUT only: the K1 cannot answer";
    } else {
      line += "MIDI IN only: nothing reaches the K1";
    }
    text += line + "\n";
  }
  return text;
}

std::string portLines(const std::vector<std::string>& names, PortDirection direction) {
  if (names.empty()) return "";
  const bool in = direction == PortDirection::in;
  std::string text = in ? "MIDI IN ports, for --midi-in:\n" : "MIDI OUT ports, for --midi-out:\n";
  const std::size_t numberWidth = std::to_string(names.size()).size();
  for (std::size_t id = 0; id < names.size(); ++id) {
    const std::string number = std::to_string(id + 1);
    // The number shown is the id plus 1, which findPort takes off again. A port with no readable
    // name is still listed, so the numbers after it stay in step with the ids.
    text += "  " + std::string(numberWidth - number.size(), ' ') + number + "  " +
            (names[id].empty() ? "(no name: Windows could not say)" : names[id]) + "\n";
  }
  return text;
}

}  // namespace vorquill
