#include "host/posix/midi/midi_device.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sound/asound.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/escaped_text.h"
#include "host/midi_link.h"
#include "host/posix/terminal_identity.h"

namespace vorquill {
namespace {

constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr std::size_t kReadChunk = 256;
// Only a caller that ignores canWrite() gets this far ahead of the driver:
// the emulation hands on a buffer at a time while nothing is held back.
constexpr std::size_t kMaxPendingOutput = 16384;

std::string quoted(const std::string& name, const std::string& path) {
  return "\"" + name + "\"" + (name == path ? "" : " (" + path + ")");
}

const char* const kAskForAccess = "ask for read and write access to it, or choose another device with --midi";

bool processHasGroup(gid_t group) {
  if (::getegid() == group) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// Whether the group database lists `user` (primary group `primary`) in
// `group`: then the group came after this login began.
bool userListedIn(const char* user, gid_t primary, gid_t group) {
  int count = 64;
  std::vector<gid_t> groups;
  for (int attempt = 0; attempt < 3; ++attempt) {
    groups.resize(static_cast<std::size_t>(count));
    if (::getgrouplist(user, primary, groups.data(), &count) >= 0) {
      groups.resize(static_cast<std::size_t>(count));
      return std::find(groups.begin(), groups.end(), group) != groups.end();
    }
  }
  return false;
}

// The null device, /dev/null under any name: it takes every byte and never
// answers, which would pass for a silent K1.
constexpr unsigned kMemoryDevices = 1;
constexpr unsigned kNullDevice = 3;

// What a device opened with `access` must have.
const char* directionsOf(int access) {
  return access == O_RDONLY ? "a MIDI IN" : access == O_WRONLY ? "a MIDI OUT" : "both MIDI IN and MIDI OUT";
}

// Opens `path` as subdevice `subdevice.number`: while this process holds the
// card's control device open, ALSA gives the subdevice it prefers there to
// the device file this process opens next, or refuses the open when that
// subdevice is in use or missing.
int openSubdevice(const std::string& name, const std::string& path, const AlsaSubdevice& subdevice, int access) {
  const std::string which = "subdevice " + std::to_string(subdevice.number);
  const int control = ::open(subdevice.controlPath.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (control < 0) {
    throw MidiLinkError("cannot choose " + which + " of MIDI device " + quoted(name, path) +
                        ": its card's control device " + subdevice.controlPath + ": " + std::strerror(errno) + "; " +
                        kListMidiHint);
  }
  int preferred = subdevice.number;
  if (::ioctl(control, SNDRV_CTL_IOCTL_RAWMIDI_PREFER_SUBDEVICE, &preferred) != 0) {
    const int error = errno;
    ::close(control);
    throw MidiLinkError("cannot choose " + which + " of MIDI device " + quoted(name, path) + ": " +
                        subdevice.controlPath + " takes no choice of subdevice (" + std::strerror(error) +
                        "): it is not an ALSA card's control device; " + kListMidiHint);
  }
  const int fd = ::open(path.c_str(), access | kOpenFlags);
  const int error = errno;
  ::close(control);
  if (fd < 0) {
    if (error == ENODEV || error == ENXIO) {
      throw MidiLinkError("cannot open MIDI device " + quoted(name, path) + ": it has no " + which + " with " +
                          directionsOf(access) + ", or it is not connected; " + kListMidiHint);
    }
    throw MidiLinkError(midiOpenFailure(name, path, error, access));
  }
  snd_rawmidi_info info{};
  info.stream = access == O_RDONLY ? SNDRV_RAWMIDI_STREAM_INPUT : SNDRV_RAWMIDI_STREAM_OUTPUT;
  if (::ioctl(fd, SNDRV_RAWMIDI_IOCTL_INFO, &info) != 0 || info.subdevice != static_cast<unsigned>(subdevice.number)) {
    ::close(fd);
    throw MidiLinkError("cannot open " + which + " of MIDI device " + quoted(name, path) +
                        ": ALSA gave another one, or it is no ALSA raw MIDI device; " + kListMidiHint);
  }
  return fd;
}

}  // namespace

std::string accessAdvice(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return kAskForAccess;
  const bool groupMayUse = (status.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  const group* owner = ::getgrgid(status.st_gid);
  // Joining root's group, or one that may not use the device, is no way in;
  // being in the group already, neither.
  if (!groupMayUse || status.st_gid == 0 || owner == nullptr || processHasGroup(status.st_gid)) return kAskForAccess;
  const std::string group = escapedText(owner->gr_name);
  const passwd* user = ::getpwuid(::geteuid());
  if (user != nullptr && userListedIn(user->pw_name, user->pw_gid, status.st_gid)) {
    return "you were added to its group \"" + group +
           "\" after this login began: log out and back in (or run 'newgrp " + group + "'), then try again";
  }
  const std::string name = user != nullptr ? escapedText(user->pw_name) : std::string("$USER");
  return "it belongs to the group \"" + group + "\": join it with 'sudo adduser " + name + " " + group +
         "', then log out and back in (or choose another device with --midi)";
}

std::optional<std::string> accessProblem(const std::string& path) {
  if (::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0) return std::nullopt;
  if (errno != EACCES && errno != EPERM) return std::string(std::strerror(errno));
  return accessAdvice(path);
}

namespace {

// A terminal is busy while in exclusive mode, which outlives a program
// that ended without letting go as long as anything holds the line open.
std::string busyAdvice(const std::string& path) {
  struct stat status {};
  const bool terminal = ::stat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode) &&
                        isTerminalDevice(major(status.st_rdev), minor(status.st_rdev));
  if (!terminal) return "another program is using it: close that one, or choose another device with --midi";
  return "it is in exclusive mode: another program is using it, or one that used it ended without letting go "
         "while a program still holds it open; close the programs that have it open ('fuser -v " +
         escapedText(path) + "' names them), then try again, or choose another device with --midi";
}

}  // namespace

std::string midiOpenFailure(const std::string& name, const std::string& path, int error, int access) {
  std::string advice;
  switch (error) {
    case EBUSY: advice = busyAdvice(path); break;
    case EACCES:
    case EPERM: advice = accessAdvice(path); break;
    case ENXIO:
    case ENODEV:
      advice =
          std::string("it is not connected, or it is not a port with ") + directionsOf(access) + "; " + kListMidiHint;
      break;
    default: advice = kListMidiHint; break;
  }
  return "cannot open MIDI device " + quoted(name, path) + ": " + std::strerror(error) + "; " + advice;
}

namespace {

// Opens one device file for `access` (O_RDWR, O_RDONLY or O_WRONLY) and
// sets it up, noting what it is in `identity`; with `expected`, only that
// device: the path is looked at before it is opened, and the device opened
// is checked again before anything is set on it. Throws MidiLinkError,
// also for another device.
int openDeviceFile(const MidiDeviceFile& file, int access, const DeviceIdentity* expected, DeviceIdentity& identity,
                   std::unique_ptr<SerialLine>& serialLine) {
  const std::string notADevice =
      "cannot use " + quoted(file.name, file.path) + " as a MIDI device: it is not a device file; ";
  const auto another = [&] {
    return MidiLinkError("cannot open " + quoted(file.name, file.path) + " again: it leads to another device now");
  };
  // A file that is there but no device is said to be none, before its
  // permissions are: /etc/passwd needs no access. Another device is not
  // even opened: an open raises a serial line's modem lines, and the close
  // of a terminal's last descriptor hangs it up.
  struct stat status {};
  const bool there = ::stat(file.path.c_str(), &status) == 0;
  if (expected && (!there || !S_ISCHR(status.st_mode) ||
                   !expected->matches(identifyDevice(major(status.st_rdev), minor(status.st_rdev))))) {
    throw another();
  }
  if (there && !S_ISCHR(status.st_mode)) throw MidiLinkError(notADevice + kListMidiHint);
  int fd = -1;
  if (file.subdevice) {
    fd = openSubdevice(file.name, file.path, *file.subdevice, access);
  } else {
    fd = ::open(file.path.c_str(), access | kOpenFlags);
    if (fd < 0) throw MidiLinkError(midiOpenFailure(file.name, file.path, errno, access));
  }
  const auto refuse = [&](const std::string& why) {
    ::close(fd);
    throw MidiLinkError("cannot use " + quoted(file.name, file.path) + " as a MIDI device: " + why);
  };
  if (::fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) {
    ::close(fd);
    throw MidiLinkError(notADevice + kListMidiHint);
  }
  identity = identifyDevice(major(status.st_rdev), minor(status.st_rdev));
  // The path may have changed between the look and the open.
  if (expected && !expected->matches(identity)) {
    ::close(fd);
    throw another();
  }
  if (major(status.st_rdev) == kMemoryDevices && minor(status.st_rdev) == kNullDevice) {
    refuse(std::string("it is the null device, which takes every byte and never answers, not a MIDI device; ") +
           kListMidiHint);
  }
  if (::isatty(fd) && isProgramTerminal(fd)) {
    refuse(std::string("it is the terminal this program runs in, not a MIDI interface; choose the interface with "
                       "--midi (") +
           kListMidiHint + ")");
  }
  if (::isatty(fd)) {
    // Exclusive, so a second program cannot mix its bytes into the line.
    if (::ioctl(fd, TIOCEXCL) != 0 || !(serialLine = SerialLine::takeOver(fd))) {
      const int error = errno;
      ::ioctl(fd, TIOCNXCL);
      ::close(fd);
      throw MidiLinkError("cannot set MIDI device " + quoted(file.name, file.path) +
                          " to raw mode: " + std::strerror(error) + "; choose another device with --midi");
    }
  }
  return fd;
}

}  // namespace

MidiDevice::MidiDevice(std::string name, std::string path, const std::optional<AlsaSubdevice>& subdevice,
                       const DeviceIdentity* expected) {
  in_.fd =
      openDeviceFile({std::move(name), std::move(path), subdevice}, O_RDWR, expected, in_.identity, in_.serialLine);
  out_.identity = in_.identity;
  receive();  // an ALSA port starts its input on the first read or poll
}

MidiDevice::MidiDevice(const MidiDeviceFile& in, const MidiDeviceFile& out, const DeviceIdentity* expectedIn,
                       const DeviceIdentity* expectedOut) {
  in_.fd = openDeviceFile(in, O_RDONLY, expectedIn, in_.identity, in_.serialLine);
  try {
    out_.fd = openDeviceFile(out, O_WRONLY, expectedOut, out_.identity, out_.serialLine);
  } catch (const MidiLinkError&) {
    in_.serialLine.reset();
    ::ioctl(in_.fd, TIOCNXCL);
    ::close(in_.fd);
    throw;
  }
  receive();
}

std::unique_ptr<MidiStream> reopenMidiDevice(const std::string& name, const std::string& path,
                                             const std::optional<AlsaSubdevice>& subdevice, const DeviceIdentity& was) {
  if (!was.canComeBack) return nullptr;
  try {
    return std::make_unique<MidiDevice>(name, path, subdevice, &was);
  } catch (const MidiLinkError&) {
    return nullptr;
  }
}

std::unique_ptr<MidiStream> reopenMidiDevices(const MidiDeviceFile& in, const MidiDeviceFile& out,
                                              const DeviceIdentity& wasIn, const DeviceIdentity& wasOut) {
  if (!wasIn.canComeBack || !wasOut.canComeBack) return nullptr;
  try {
    return std::make_unique<MidiDevice>(in, out, &wasIn, &wasOut);
  } catch (const MidiLinkError&) {
    return nullptr;
  }
}

MidiDevice::~MidiDevice() {
  for (End* end : {&out_, &in_}) {
    if (end->fd < 0) continue;
    if (end->serialLine) {
      end->serialLine.reset();
      ::ioctl(end->fd, TIOCNXCL);
    }
    ::close(end->fd);
  }
}

// Asks the driver only when bytes are held back: a write that it took
// whole leaves room, and one it could not take says so at once.
bool MidiDevice::canWrite() {
  flush();
  return !failed_ && output_.empty();
}

void MidiDevice::write(std::string_view bytes) {
  if (failed_) return;
  output_.append(bytes.substr(0, kMaxPendingOutput - std::min(kMaxPendingOutput, output_.size())));
  flush();
}

bool MidiDevice::hasInput() {
  if (input_.empty()) receive();
  return !input_.empty();
}

std::size_t MidiDevice::inputWaiting() {
  receive();
  return input_.size();
}

std::uint8_t MidiDevice::read() {
  if (!hasInput()) return 0xFF;
  const std::uint8_t byte = input_.front();
  input_.pop_front();
  return byte;
}

void MidiDevice::waitForInput(Clock::Duration limit) {
  if (!input_.empty()) return;
  // Bytes held back go out while the answer to them is awaited.
  if (waitFor(true, !output_.empty(), limit).output) flush();
}

void MidiDevice::waitForOutput(Clock::Duration limit) {
  flush();
  if (!failed_ && output_.empty()) return;
  waitFor(false, true, limit);
}

MidiDevice::Ready MidiDevice::waitFor(bool input, bool output, Clock::Duration limit) {
  if (limit <= Clock::Duration::zero()) return {};
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
  const timespec timeout{static_cast<time_t>(seconds.count()),
                         static_cast<long>(std::chrono::nanoseconds(limit - seconds).count())};
  // One file for both directions, or each on its own.
  pollfd ready[2] = {};
  nfds_t count = 0;
  if (input || out_.fd < 0) {
    ready[count++] = {in_.fd, static_cast<short>((input ? POLLIN : 0) | (output && out_.fd < 0 ? POLLOUT : 0)), 0};
  }
  if (output && out_.fd >= 0) ready[count++] = {out_.fd, POLLOUT, 0};
  // A signal, an error or a hang-up ends the wait; the next access tells
  // which. A device that has gone can wake nobody: the limit is slept out,
  // which the polling loops keep within their bounds.
  if (::ppoll(failed_ ? nullptr : ready, failed_ ? 0 : count, &timeout, nullptr) <= 0) return {};
  Ready events;
  for (nfds_t i = 0; i < count; ++i) {
    events.input = events.input || (ready[i].revents & POLLIN) != 0;
    events.output = events.output || (ready[i].revents & POLLOUT) != 0;
  }
  return events;
}

// Non-blocking: the driver says at once whether anything is there.
void MidiDevice::receive() {
  if (failed_) return;
  unsigned char buffer[kReadChunk];
  const ssize_t n = ::read(in_.fd, buffer, sizeof buffer);
  if (n > 0) {
    input_.insert(input_.end(), buffer, buffer + n);
  } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
    fail();  // end of stream, EIO after a hang-up, ENODEV after an unplug
  }
}

void MidiDevice::flush() {
  while (!failed_ && !output_.empty()) {
    const ssize_t n = ::write(out_.fd < 0 ? in_.fd : out_.fd, output_.data(), output_.size());
    if (n > 0) {
      output_.erase(0, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return;
    } else {
      fail();  // ENODEV, EIO, or a device that takes nothing
    }
  }
}

void MidiDevice::fail() {
  failed_ = true;
  input_.clear();
  output_.clear();
}

}  // namespace vorquill
