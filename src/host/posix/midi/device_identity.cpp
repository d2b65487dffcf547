#include "host/posix/midi/device_identity.h"

#include <linux/major.h>

#include <filesystem>
#include <system_error>

#include "host/posix/midi/alsa_names.h"

namespace vorquill {
namespace {

constexpr unsigned kPtmxMinor = 2;

// Unix 98 masters and slaves, the old BSD pairs, and /dev/ptmx.
bool isPseudoTerminal(unsigned major, unsigned minor) {
  return (major >= UNIX98_PTY_MASTER_MAJOR && major < UNIX98_PTY_SLAVE_MAJOR + UNIX98_PTY_MAJOR_COUNT) ||
         major == PTY_MASTER_MAJOR || major == PTY_SLAVE_MAJOR || (major == TTYAUX_MAJOR && minor == kPtmxMinor);
}

// The card number in a sysfs path such as .../sound/card1/midiC1D0; -1 for
// none.
int cardNumberIn(const std::string& kernelPath) {
  const std::string marker = "/sound/card";
  const std::size_t at = kernelPath.find(marker);
  if (at == std::string::npos) return -1;
  const std::size_t begin = at + marker.size();
  const std::string digits = kernelPath.substr(begin, kernelPath.find('/', begin) - begin);
  if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(digits);
}

}  // namespace

bool DeviceIdentity::matches(const DeviceIdentity& found) const {
  return canComeBack && found.canComeBack && major == found.major && minor == found.minor &&
         kernelPath == found.kernelPath && cardId == found.cardId;
}

bool isTerminalDevice(unsigned major, unsigned minor, const std::string& sysRoot) {
  if (isPseudoTerminal(major, minor)) return true;
  std::error_code error;
  const auto where =
      std::filesystem::canonical(sysRoot + "/dev/char/" + std::to_string(major) + ":" + std::to_string(minor), error);
  return !error && where.string().find("/tty/") != std::string::npos;
}

DeviceIdentity identifyDevice(unsigned major, unsigned minor, const std::string& sysRoot, const std::string& procRoot) {
  DeviceIdentity identity;
  identity.major = major;
  identity.minor = minor;
  identity.canComeBack = !isPseudoTerminal(major, minor);
  std::error_code error;
  const auto where =
      std::filesystem::canonical(sysRoot + "/dev/char/" + std::to_string(major) + ":" + std::to_string(minor), error);
  if (!error) identity.kernelPath = where.string();
  const int card = cardNumberIn(identity.kernelPath);
  if (card >= 0) {
    for (const AlsaCard& known : alsaCards(procRoot)) {
      if (known.number == card) identity.cardId = known.id;
    }
  }
  return identity;
}

}  // namespace vorquill
