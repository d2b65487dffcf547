#include "host/posix/midi/device_identity.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace vorquill {
namespace {

namespace fs = std::filesystem;

const std::string kUmOnePort = "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0";

TEST(DeviceIdentity, IsWhereTheKernelHasTheDeviceAndTheCardItBelongsTo) {
  testing::TempDir root;
  const std::string sys = root.file("sys");
  const std::string adapter = "/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/ttyUSB0/tty/ttyUSB0";
  fs::create_directories(sys + kUmOnePort + "/sound/card1/midiC1D0");
  fs::create_directories(sys + adapter);
  fs::create_directories(sys + "/dev/char");
  fs::create_directory_symlink("../.." + kUmOnePort + "/sound/card1/midiC1D0", sys + "/dev/char/116:5");
  fs::create_directory_symlink("../.." + adapter, sys + "/dev/char/188:0");
  fs::create_directories(root.path() / "proc/asound");
  root.write("proc/asound/cards",
             " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
             "                      HDA Intel PCH at 0xf7f10000 irq 32\n"
             " 1 [UMONE          ]: USB-Audio - UM-ONE\n"
             "                      Roland UM-ONE at usb-0000:00:14.0-2, full speed\n");
  const std::string proc = root.file("proc");
  const struct {
    const char* what;
    unsigned major, minor;
    std::string kernelPath;
    const char* cardId;
    bool canComeBack;
    bool terminal;  // whose busy is exclusive mode
  } cases[] = {
      {"an ALSA port on USB", 116, 5, sys + kUmOnePort + "/sound/card1/midiC1D0", "UMONE", true, false},
      {"a serial adapter on USB", 188, 0, sys + adapter, "", true, true},
      {"a device sysfs does not show", 14, 2, "", "", true, false},
      // Unix 98 slaves and masters, the old BSD pairs, /dev/ptmx.
      {"a pseudo-terminal", 136, 4, "", "", false, true},
      {"a pseudo-terminal numbered past 255", 137, 0, "", "", false, true},
      {"a pseudo-terminal's master", 128, 4, "", "", false, true},
      {"a BSD pseudo-terminal", 3, 1, "", "", false, true},
      {"/dev/ptmx", 5, 2, "", "", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DeviceIdentity identity = identifyDevice(c.major, c.minor, sys, proc);
    EXPECT_EQ(identity.major, c.major);
    EXPECT_EQ(identity.minor, c.minor);
    EXPECT_EQ(identity.kernelPath, c.kernelPath);
    EXPECT_EQ(identity.cardId, c.cardId);
    EXPECT_EQ(identity.canComeBack, c.canComeBack);
    EXPECT_EQ(isTerminalDevice(c.major, c.minor, sys), c.terminal);
  }
}

TEST(DeviceIdentity, ADeviceIsKnownAgainOnlyWhenAllOfItIsTheSame) {
  const DeviceIdentity umOne{116, 5, "/sys" + kUmOnePort + "/sound/card1/midiC1D0", "UMONE", true};
  const auto changed = [&](auto change) {
    DeviceIdentity found = umOne;
    change(found);
    return found;
  };
  const struct {
    const char* what;
    DeviceIdentity was;
    DeviceIdentity found;
    bool same;
  } cases[] = {
      {"plugged back into its port", umOne, umOne, true},
      {"another interface has its card number now", umOne, changed([](DeviceIdentity& d) { d.cardId = "MIDISPORT"; }),
       false},
      {"plugged into another port", umOne,
       changed([](DeviceIdentity& d) { d.kernelPath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0"; }),
       false},
      {"another minor", umOne, changed([](DeviceIdentity& d) { d.minor = 6; }), false},
      {"another major", umOne, changed([](DeviceIdentity& d) { d.major = 188; }), false},
      {"the card not known now", umOne, changed([](DeviceIdentity& d) { d.cardId = ""; }), false},
      {"a device the kernel tells nothing of, the same number", {14, 2, "", "", true}, {14, 2, "", "", true}, true},
      {"a pseudo-terminal, even at the same number", {136, 4, "", "", false}, {136, 4, "", "", false}, false},
      {"a pseudo-terminal where the interface was", umOne, {136, 4, "", "", false}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.was.matches(c.found), c.same) << c.what;
}

}  // namespace
}  // namespace vorquill
