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

#include "common/shown_text.h"
#include "host/midi_link.h"
#include "host/posix/terminal_identity.h"

namespace vorquill {
namespace {

constexpr int kOpenFlags = O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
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

// Opens `path` as subdevice `subdevice.number`: while this process holds the
// card's control device open, ALSA gives the subdevice it prefers there to
// the device file this process opens next, or refuses the open when that
// subdevice is in use or missing.
int openSubdevice(const std::string& name, const std::string& path, const AlsaSubdevice& subdevice) {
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
  const int fd = ::open(path.c_str(), kOpenFlags);
  const int error = errno;
  ::close(control);
  if (fd < 0) {
    if (error == ENODEV || error == ENXIO) {
      throw MidiLinkError("cannot open MIDI device " + quoted(name, path) + ": it has no " + which +
                          " with both MIDI IN and MIDI OUT, or it is not connected; " + kListMidiHint);
    }
    throw MidiLinkError(midiOpenFailure(name, path, error));
  }
  snd_rawmidi_info info{};
  info.stream = SNDRV_RAWMIDI_STREAM_OUTPUT;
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
  const std::string group = shownText(owner->gr_name);
  const passwd* user = ::getpwuid(::geteuid());
  if (user != nullptr && userListedIn(user->pw_name, user->pw_gid, status.st_gid)) {
    return "you were added to its group \"" + group +
           "\" after this login began: log out and back in (or run 'newgrp " + group + "'), then try again";
  }
  const std::string name = user != nullptr ? shownText(user->pw_name) : std::string("$USER");
  return "it belongs to the group \"" + group + "\": join it with 'sudo adduser " + name + " " + group +
         "', then log out and back in (or choose another device with --midi)";
}

std::optional<std::string> accessProblem(const std::string& path) {
  if (::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0) return std::nullopt;
  if (errno != EACCES && errno != EPERM) return std::string(std::strerror(errno));
  return accessAdvice(path);
}

std::string midiOpenFailure(const std::string& name, const std::string& path, int error) {
  std::string advice;
  switch (error) {
    case EBUSY: advice = "another program is using it: close that one, or choose another device with --midi"; break;
    case EACCES:
    case EPERM: advice = accessAdvice(path); break;
    case ENXIO:
    case ENODEV:
      advice = std::string("it is not connected, or it is not a port with both MIDI IN and MIDI OUT; ") + kListMidiHint;
      break;
    default: advice = kListMidiHint; break;
  }
  return "cannot open MIDI device " + quoted(name, path) + ": " + std::strerror(error) + "; " + advice;
}

MidiDevice::MidiDevice(std::string name, std::string path, const std::optional<AlsaSubdevice>& subdevice,
                       const DeviceIdentity* expected)
    : name_(std::move(name)), path_(std::move(path)) {
  const auto another = [&] {
    return MidiLinkError("cannot open " + quoted(name_, path_) + " again: it leads to another device now");
  };
  // Another device is not even opened: an open raises a serial line's
  // modem lines, and the close of a terminal's last descriptor hangs it up.
  struct stat status {};
  if (expected && (::stat(path_.c_str(), &status) != 0 || !S_ISCHR(status.st_mode) ||
                   !expected->matches(identifyDevice(major(status.st_rdev), minor(status.st_rdev))))) {
    throw another();
  }
  if (subdevice) {
    fd_ = openSubdevice(name_, path_, *subdevice);
  } else {
    fd_ = ::open(path_.c_str(), kOpenFlags);
    if (fd_ < 0) throw MidiLinkError(midiOpenFailure(name_, path_, errno));
  }
  const auto refuse = [&](const std::string& why) {
    ::close(fd_);
    throw MidiLinkError("cannot use " + quoted(name_, path_) + " as a MIDI device: " + why);
  };
  if (::fstat(fd_, &status) != 0 || !S_ISCHR(status.st_mode)) {
    refuse(std::string("it is not a device file; ") + kListMidiHint);
  }
  identity_ = identifyDevice(major(status.st_rdev), minor(status.st_rdev));
  // The path may have changed between the look and the open.
  if (expected && !expected->matches(identity_)) {
    ::close(fd_);
    throw another();
  }
  if (major(status.st_rdev) == kMemoryDevices && minor(status.st_rdev) == kNullDevice) {
    refuse(std::string("it is the null device, which takes every byte and never answers, not a MIDI device; ") +
           kListMidiHint);
  }
  if (::isatty(fd_) && isProgramTerminal(fd_)) {
    refuse(std::string("it is the terminal this program runs in, not a MIDI interface; choose the interface with "
                       "--midi (") +
           kListMidiHint + ")");
  }
  if (::isatty(fd_)) {
    // Exclusive, so a second program cannot mix its bytes into the line.
    if (::ioctl(fd_, TIOCEXCL) != 0 || !(serialLine_ = SerialLine::takeOver(fd_))) {
      const int error = errno;
      ::ioctl(fd_, TIOCNXCL);
      ::close(fd_);
      throw MidiLinkError("cannot set MIDI device " + quoted(name_, path_) + " to raw mode: " + std::strerror(error) +
                          "; choose another device with --midi");
    }
  }
  receive();  // an ALSA port starts its input on the first read or poll
}

std::unique_ptr<MidiStream> reopenMidiDevice(const std::string& name, const std::string& path,
                                             const std::optional<AlsaSubdevice>& subdevice,
                                             const DeviceIdentity& was) {
  if (!was.canComeBack) return nullptr;
  try {
    return std::make_unique<MidiDevice>(name, path, subdevice, &was);
  } catch (const MidiLinkError&) {
    return nullptr;
  }
}

MidiDevice::~MidiDevice() {
  if (serialLine_) {
    serialLine_.reset();
    ::ioctl(fd_, TIOCNXCL);
  }
  ::close(fd_);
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

std::uint8_t MidiDevice::read() {
  if (!hasInput()) return 0xFF;
  const std::uint8_t byte = input_.front();
  input_.pop_front();
  return byte;
}

void MidiDevice::waitForInput(Clock::Duration limit) {
  if (!input_.empty()) return;
  // Bytes held back go out while the answer to them is awaited.
  if (waitFor(static_cast<short>(POLLIN | (output_.empty() ? 0 : POLLOUT)), limit) & POLLOUT) flush();
}

void MidiDevice::waitForOutput(Clock::Duration limit) {
  flush();
  if (!failed_ && output_.empty()) return;
  waitFor(POLLOUT, limit);
}

short MidiDevice::waitFor(short events, Clock::Duration limit) {
  if (limit <= Clock::Duration::zero()) return 0;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
  const timespec timeout{static_cast<time_t>(seconds.count()),
                         static_cast<long>(std::chrono::nanoseconds(limit - seconds).count())};
  pollfd ready{fd_, events, 0};
  // A signal, an error or a hang-up ends the wait; the next access tells
  // which. A device that has gone can wake nobody: the limit is slept out,
  // which the polling loops keep within their bounds.
  if (::ppoll(failed_ ? nullptr : &ready, failed_ ? 0 : 1, &timeout, nullptr) <= 0) return 0;
  return ready.revents;
}

// Non-blocking: the driver says at once whether anything is there.
void MidiDevice::receive() {
  if (failed_) return;
  unsigned char buffer[kReadChunk];
  const ssize_t n = ::read(fd_, buffer, sizeof buffer);
  if (n > 0) {
    input_.insert(input_.end(), buffer, buffer + n);
  } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
    fail();  // end of stream, EIO after a hang-up, ENODEV after an unplug
  }
}

void MidiDevice::flush() {
  while (!failed_ && !output_.empty()) {
    const ssize_t n = ::write(fd_, output_.data(), output_.size());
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
