#include "k1_driver/driver_settings.h"

#include <sstream>

namespace vorquill::k1driver {
namespace {

// A whole decimal number within [low, high].
std::optional<long> number(const std::string& text, long low, long high) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const long value = std::stol(text);
  if (value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace

std::optional<DriverSettings> parseSettings(const std::string& text) {
  DriverSettings settings;
  std::istringstream words(text);
  std::string word;
  while (std::getline(words, word, ',')) {
    const auto equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const std::string value = equals == std::string::npos ? std::string() : word.substr(equals + 1);
    if (word.empty()) continue;
    if (word == "protect") {
      settings.k1.memoryProtect = true;
    } else if (word == "nocard") {
      settings.k1.cardInserted = false;
    } else if (word == "silent") {
      settings.k1.midiOutConnected = false;
    } else if (word == "unplugged") {
      settings.present = false;
    } else if (word == "numbered-names") {
      settings.numberedNames = true;
    } else if (word == "keeps-buffers") {
      settings.keepsBuffers = true;
    } else if (name == "channel" && number(value, 1, 16)) {
      settings.k1.channel = static_cast<int>(*number(value, 1, 16));
    } else if (name == "unplug-after" && number(value, 1, 100000000)) {
      settings.unplugAfter = static_cast<std::size_t>(*number(value, 1, 100000000));
    } else if (name == "unplug-after-answer" && number(value, 1, 100000000)) {
      settings.unplugAfterAnswer = static_cast<std::size_t>(*number(value, 1, 100000000));
    } else if (name == "back-after" && number(value, 1, 600000)) {
      settings.backAfterMs = *number(value, 1, 600000);
    } else if (name == "clock" && number(value, 1, 10000)) {
      settings.clockMs = *number(value, 1, 10000);
    } else {
      return std::nullopt;
    }
  }
  return settings;
}

}  // namespace vorquill::k1driver
