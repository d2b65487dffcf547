#include "host/posix/midi/midi_device.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "host/midi_link.h"
#include "host/posix/steady_clock.h"
#include "link/mpu401_emulation.h"
#include "support/as_user.h"
#include "support/pty_k1.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

namespace vorquill {
namespace {

using testing::PtyK1;

Bytes everyByte() {
  Bytes bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  return bytes;
}

// Reads what the device brings within a few seconds, up to `count` bytes.
Bytes readSome(MidiDevice& device, std::size_t count) {
  Bytes bytes;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (bytes.size() < count && std::chrono::steady_clock::now() < end) {
    if (device.hasInput()) bytes += static_cast<char>(device.read());
  }
  return bytes;
}

std::string openFailure(const std::string& name, const std::string& path) {
  try {
    MidiDevice device(name, path);
  } catch (const MidiLinkError& error) {
    return error.what();
  }
  return "opened";
}

// The message a second, unprivileged process gets when it opens `path` (root
// opens a terminal even while another holds it exclusively).
std::string openFailureAsNobody(const std::string& path) {
  if (::geteuid() != 0) return openFailure(path, path);
  return testing::runAsNobody([&] { return openFailure(path, path); });
}

std::optional<gid_t> groupId(const char* name) {
  const group* entry = ::getgrnam(name);
  return entry != nullptr ? std::optional<gid_t>(entry->gr_gid) : std::nullopt;
}

TEST(MidiDevice, PassesEveryByteUnchangedBothWays) {
  PtyK1 far;
  MidiDevice device(far.slavePath(), far.slavePath());
  const Bytes all = everyByte();
  device.write(all);
  ASSERT_TRUE(far.waitForBytes(256));
  EXPECT_EQ(far.received(), all);  // no output translation (0x0A stays alone)

  far.send(all);
  EXPECT_EQ(readSome(device, 256), all);  // no ISIG, IXON, ICRNL, ICANON: 0x03 0x0D 0x11 0x13 arrive
  // An echo would have gone out before this marker.
  device.write("\x55");
  ASSERT_TRUE(far.waitForBytes(257));
  EXPECT_EQ(far.received(), all + "\x55");
}

TEST(MidiDevice, PutsTheTerminalSettingsBackOnClose) {
  PtyK1 far;
  ASSERT_EQ(::chmod(far.slavePath().c_str(), 0666), 0);
  const int fd = ::open(far.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(fd, &before), 0);
  ASSERT_TRUE(before.c_lflag & ECHO);  // a fresh pty is cooked
  {
    MidiDevice device(far.slavePath(), far.slavePath());
    termios during{};
    ASSERT_EQ(::tcgetattr(fd, &during), 0);
    EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(during.c_iflag & (IXON | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);
    EXPECT_EQ(during.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  }
  termios after{};
  ASSERT_EQ(::tcgetattr(fd, &after), 0);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(Bytes(reinterpret_cast<const char*>(after.c_cc), NCCS),
            Bytes(reinterpret_cast<const char*>(before.c_cc), NCCS));
  ::close(fd);
  // No longer exclusive: another program may open it now.
  EXPECT_EQ(openFailureAsNobody(far.slavePath()), "opened");
}

TEST(MidiDevice, BytesTheDriverCouldNotTakeGoOutWhileAnAnswerIsAwaited) {
  testing::PtyPair far;  // nothing reads the far end yet
  MidiDevice device(far.path, far.path);
  Bytes message(16000, '\x11');
  message.front() = '\xF0';
  message.back() = '\xF7';
  device.write(message);
  ASSERT_FALSE(device.canWrite()) << "the pty takes less than that at once";
  std::atomic<bool> done{false};
  Bytes received;
  std::thread reader([&] {
    char buffer[4096];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (received.size() < message.size() && std::chrono::steady_clock::now() < end) {
      pollfd ready{far.master, POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      const ssize_t n = ::read(far.master, buffer, sizeof buffer);
      if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
    }
    done = true;
  });
  // Nothing but waits for input from here on, as while an answer is awaited.
  while (!done) device.waitForInput(std::chrono::milliseconds(50));
  reader.join();
  EXPECT_EQ(received, message);
}

TEST(MidiDevice, TheFarEndClosingReadsAsNoInterface) {
  PtyK1 far;
  SteadyClock clock;
  Mpu401Emulation mpu(std::make_unique<MidiDevice>(far.slavePath(), far.slavePath()), clock);
  EXPECT_EQ(mpu.readPort(mpuStatusPort) & (mpuInputEmpty | mpuOutputBusy), mpuInputEmpty);
  far.hangUp();
  EXPECT_EQ(mpu.readPort(mpuStatusPort), 0xFF);
  EXPECT_TRUE(mpu.stream().failed());
  EXPECT_EQ(mpu.readPort(mpuDataPort), 0xFF);
  mpu.writePort(mpuDataPort, 0x12);
  EXPECT_EQ(mpu.readPort(mpuStatusPort), 0xFF);
}

TEST(MidiDevice, OpensAgainOnlyTheDeviceItHadAndOneThatCanComeBack) {
  // Devices anyone may open stand in for an interface plugged back: the
  // path it was opened by leads to the same device again, or elsewhere.
  testing::TempDir dir;
  const std::string path = dir.file("interface");
  const auto leadTo = [&](const std::string& target) {
    std::filesystem::remove(path);
    return ::symlink(target.c_str(), path.c_str()) == 0;
  };
  ASSERT_TRUE(leadTo("/dev/zero"));
  const DeviceIdentity zero = MidiDevice(path, path).identity();
  testing::PtyPair stranger;  // another program's terminal
  const std::string strangerBefore = stranger.settings();
  const struct {
    const char* what;
    std::string target;
    bool opens;
  } cases[] = {
      {"the same device back", "/dev/zero", true},
      {"another device", "/dev/full", false},
      {"another program's terminal", stranger.path, false},
      {"nothing there", dir.file("none"), false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(leadTo(c.target)) << c.what;
    EXPECT_EQ(reopenMidiDevice(path, path, std::nullopt, zero) != nullptr, c.opens) << c.what;
  }
  EXPECT_EQ(stranger.settings(), strangerBefore);
  EXPECT_EQ(stranger.written(), "");

  // A pseudo-terminal is never opened again, not even while it is still there.
  PtyK1 far;
  ASSERT_TRUE(leadTo(far.slavePath()));
  const DeviceIdentity pty = MidiDevice(path, path).identity();
  EXPECT_FALSE(pty.canComeBack);
  EXPECT_EQ(reopenMidiDevice(path, path, std::nullopt, pty), nullptr);
}

TEST(MidiDevice, OpenFailuresNameTheDeviceAndWhatToDo) {
  testing::TempDir dir;
  dir.write("notes.txt", "not a device");
  const std::string hint = "'vorquill --list-midi' shows the devices found";
  const struct {
    std::string name;
    std::string path;
    std::string says;
  } cases[] = {
      {"hw:97,0", "/dev/snd/midiC97D0",
       "cannot open MIDI device \"hw:97,0\" (/dev/snd/midiC97D0): No such file or directory; " + hint},
      {"/dev/midi97", "/dev/midi97", "cannot open MIDI device \"/dev/midi97\": No such file or directory; " + hint},
      {dir.file("notes.txt"), dir.file("notes.txt"),
       "cannot use \"" + dir.file("notes.txt") + "\" as a MIDI device: it is not a device file; " + hint},
      // Whatever standard input is: the null device is no terminal, and no MIDI device either.
      {"/dev/null", "/dev/null",
       "cannot use \"/dev/null\" as a MIDI device: it is the null device, which takes every byte and never "
       "answers, not a MIDI device; " +
           hint},
  };
  for (const auto& c : cases) EXPECT_EQ(openFailure(c.name, c.path), c.says) << c.name;
}

// A file the user may not read, such as /etc/shadow, is no device either:
// asking for access to it would be no help.
TEST(MidiDevice, AFileThatIsNoDeviceIsSaidToBeNoneWhateverItsPermissions) {
  testing::TempDir dir;
  dir.write("secret", "not a device");
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir.file("secret").c_str(), 0), 0);
  EXPECT_EQ(openFailureAsNobody(dir.file("secret")),
            "cannot use \"" + dir.file("secret") +
                "\" as a MIDI device: it is not a device file; 'vorquill --list-midi' shows the devices found");
}

TEST(MidiDevice, ASubdeviceIsAskedForThroughTheCardsControlDevice) {
  // No ALSA here: a control device that is missing, and one that is no
  // ALSA control device, are both named, and nothing is opened.
  PtyK1 far;
  testing::TempDir dir;
  dir.write("controlC1", "");
  const auto failure = [&](const std::string& control) {
    try {
      MidiDevice device("hw:1,0,1", far.slavePath(), AlsaSubdevice{control, 1});
    } catch (const MidiLinkError& error) {
      return std::string(error.what());
    }
    return std::string("opened");
  };
  EXPECT_EQ(failure(dir.file("controlC9")),
            "cannot choose subdevice 1 of MIDI device \"hw:1,0,1\" (" + far.slavePath() +
                "): its card's control device " + dir.file("controlC9") +
                ": No such file or directory; 'vorquill --list-midi' shows the devices found");
  EXPECT_EQ(failure(dir.file("controlC1")),
            "cannot choose subdevice 1 of MIDI device \"hw:1,0,1\" (" + far.slavePath() +
                "): " + dir.file("controlC1") +
                " takes no choice of subdevice (Inappropriate ioctl for device): it is not an ALSA card's control "
                "device; 'vorquill --list-midi' shows the devices found");
}

// A line in exclusive mode: another program has it, or one that had it
// ended without letting go while something still holds the line open.
TEST(MidiDevice, ABusyLineSaysWhyAndWhatToDo) {
  PtyK1 far;
  ASSERT_EQ(::chmod(far.slavePath().c_str(), 0666), 0);
  const std::string busy =
      "cannot open MIDI device \"" + far.slavePath() +
      "\": Device or resource busy; it is in exclusive mode: another program is using it, or one that used it ended "
      "without letting go while a program still holds it open; close the programs that have it open ('fuser -v " +
      far.slavePath() + "' names them), then try again, or choose another device with --midi";
  {
    MidiDevice first(far.slavePath(), far.slavePath());
    EXPECT_EQ(openFailureAsNobody(far.slavePath()), busy) << "while another program has it";
  }
  EXPECT_EQ(openFailureAsNobody(far.slavePath()), "opened") << "let go of";
  // A program killed while it has the line leaves exclusive mode set while
  // the far end holds the line open.
  const pid_t killed = ::fork();
  ASSERT_GE(killed, 0);
  if (killed == 0) {
    MidiDevice held(far.slavePath(), far.slavePath());
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(killed, &status, 0), killed);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(openFailureAsNobody(far.slavePath()), busy) << "after a kill";
  far.programGone();
  EXPECT_EQ(openFailureAsNobody(far.slavePath()), "opened");
}

TEST(MidiDevice, ADeviceOnlyItsOwnerMayUseSaysToAskForAccess) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the device to another user";
  PtyK1 far;
  ASSERT_EQ(::chmod(far.slavePath().c_str(), 0600), 0);
  EXPECT_EQ(openFailureAsNobody(far.slavePath()),
            "cannot open MIDI device \"" + far.slavePath() +
                "\": Permission denied; ask for read and write access to it, or choose another device with --midi");
}

TEST(MidiDevice, ADeviceOfAGroupNamesTheGroupAndHowToJoinIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the device to another user";
  const auto audio = groupId("audio");
  if (!audio) GTEST_SKIP() << "no group audio";
  PtyK1 far;
  ASSERT_EQ(::chown(far.slavePath().c_str(), 0, *audio), 0);
  ASSERT_EQ(::chmod(far.slavePath().c_str(), 0660), 0);
  EXPECT_EQ(openFailureAsNobody(far.slavePath()),
            "cannot open MIDI device \"" + far.slavePath() +
                "\": Permission denied; it belongs to the group \"audio\": join it with 'sudo adduser nobody audio', "
                "then log out and back in (or choose another device with --midi)");
  // A member of the group gets in.
  EXPECT_EQ(testing::runAs(testing::kNobody, testing::kNoGroup, {testing::kNoGroup, *audio},
                           [&] { return openFailure(far.slavePath(), far.slavePath()); }),
            "opened");
}

TEST(MidiDevice, AGroupJoinedAfterTheLoginSaysToLogInAgain) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the device to another user";
  // nobody is in nogroup by the user database; this process is not.
  const auto daemonGroup = groupId("daemon");
  if (!daemonGroup) GTEST_SKIP() << "no group daemon";
  PtyK1 far;
  ASSERT_EQ(::chown(far.slavePath().c_str(), 0, testing::kNoGroup), 0);
  ASSERT_EQ(::chmod(far.slavePath().c_str(), 0660), 0);
  EXPECT_EQ(testing::runAs(testing::kNobody, *daemonGroup, {*daemonGroup},
                           [&] { return openFailure(far.slavePath(), far.slavePath()); }),
            "cannot open MIDI device \"" + far.slavePath() +
                "\": Permission denied; you were added to its group \"nogroup\" after this login began: log out and "
                "back in (or run 'newgrp nogroup'), then try again");
}

}  // namespace
}  // namespace vorquill
