#pragma once

#include <string>

namespace vorquill {

// What a MIDI device file led to when it was opened, to know the device
// again when the same path is opened once more after it went away: a
// USB interface plugged back comes back at the same place, while the path
// may by then lead to another device altogether.
struct DeviceIdentity {
  unsigned major = 0;
  unsigned minor = 0;
  // Where the kernel has the device (for a USB interface the port it hangs
  // on), as sysfs tells it; "" when it does not.
  std::string kernelPath;
  // The id of the ALSA card it belongs to; "" for none or when not known.
  std::string cardId;
  // False for a pseudo-terminal: once its far end has gone it never comes
  // back, and its number goes to whichever program asks for one next.
  bool canComeBack = false;

  // Whether `found`, at the same path now, is this device back again.
  bool matches(const DeviceIdentity& found) const;
};

// Whether the character device `major`:`minor` is a terminal: a serial
// line or a pseudo-terminal, as {sys}/dev/char says.
bool isTerminalDevice(unsigned major, unsigned minor, const std::string& sysRoot = "/sys");

// The identity of the character device `major`:`minor`, from what
// {sys}/dev/char and {proc}/asound say of it.
DeviceIdentity identifyDevice(unsigned major, unsigned minor, const std::string& sysRoot = "/sys",
                              const std::string& procRoot = "/proc");

}  // namespace vorquill
