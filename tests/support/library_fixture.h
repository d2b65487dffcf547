#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace vorquill::testing {

// Bytes from their values, for texts with NUL and high bytes in them.
inline Bytes byteString(std::initializer_list<int> values) {
  Bytes result;
  for (const int value : values) result += static_cast<char>(value);
  return result;
}

// A data record named `name` (padded to 10) with recognisable filler bytes.
inline Bytes fixtureRecord(const std::string& name, char filler = 0x11) {
  Bytes record = name;
  record.resize(10, ' ');
  record.resize(87, filler);
  return record;
}

inline Bytes fixtureDataFile(const std::vector<std::string>& names) {
  Bytes data;
  for (const auto& name : names) data += fixtureRecord(name);
  return data;
}

struct FixturePatch {
  std::string name;
  std::string section = "Sect  ";
  std::string text = "";
};

// One index line: number, section, blank, name, text, padded to
// lineLength - 2 and ended by CR LF.
inline Bytes fixtureLine(const std::string& text, int lineLength) {
  Bytes line = text;
  line.resize(static_cast<std::size_t>(lineLength - 2), ' ');
  return line + "\r\n";
}

inline Bytes fixtureIndexFile(const std::vector<FixturePatch>& patches, int lineLength = 40,
                              const std::vector<std::string>& header = {"Index title", "   No Sect.  Name",
                                                                        "----- ------ ----------"}) {
  Bytes index;
  for (const auto& line : header) index += fixtureLine(line, lineLength);
  int number = 0;
  for (const auto& patch : patches) {
    Bytes numberField = std::to_string(++number);
    numberField = Bytes(5 - numberField.size(), ' ') + numberField + " ";
    Bytes section = patch.section;
    section.resize(6, ' ');
    Bytes name = patch.name;
    name.resize(10, ' ');
    index += fixtureLine(numberField + section + " " + name + patch.text, lineLength);
  }
  return index;
}

inline std::vector<FixturePatch> fixturePatches(const std::vector<std::string>& names) {
  std::vector<FixturePatch> patches;
  for (const auto& name : names) patches.push_back({name});
  return patches;
}

}  // namespace vorquill::testing
