#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "host/posix/midi/device_identity.h"
#include "host/posix/midi/serial_line.h"
#include "link/midi_stream.h"

namespace vorquill {

// One subdevice of an ALSA raw MIDI device (a MIDI IN and OUT pair of an
// interface with several), asked for through the card's control device as
// ALSA's own library does; the device file alone gives the first one free.
struct AlsaSubdevice {
  std::string controlPath;  // /dev/snd/controlC{CARD}
  int number = 0;
};

// A MIDI device file, as the user named it.
struct MidiDeviceFile {
  std::string name;  // what the user chose, for messages
  std::string path;  // the device file
  std::optional<AlsaSubdevice> subdevice{};
};

// A MIDI device file used as a byte stream: an ALSA raw MIDI port
// (/dev/snd/midiC1D0), an OSS one (/dev/midi1), a serial MIDI adapter
// (/dev/ttyUSB0) or a pseudo-terminal; or two of them, MIDI IN read from
// one and MIDI OUT written to the other. Opened non-blocking, read-write
// (one file) or the one for reading, the other for writing; a terminal is
// set raw (see SerialLine) and taken exclusively while open, and gets its
// settings back on close.
class MidiDevice final : public MidiStream {
 public:
  // `name` is what the user chose (for messages), `path` the file, with
  // `subdevice` the ALSA subdevice of it to take. With `expected`, only that
  // device is taken: the path is looked at before it is opened, and the
  // device opened is checked again before anything is set on it. Throws
  // MidiLinkError when the device cannot be opened or set up, or is
  // another.
  MidiDevice(std::string name, std::string path, const std::optional<AlsaSubdevice>& subdevice = std::nullopt,
             const DeviceIdentity* expected = nullptr);
  // MIDI IN from `in`, MIDI OUT to `out`, each only the device expected
  // when given. Throws MidiLinkError as above.
  MidiDevice(const MidiDeviceFile& in, const MidiDeviceFile& out, const DeviceIdentity* expectedIn = nullptr,
             const DeviceIdentity* expectedOut = nullptr);
  ~MidiDevice() override;
  MidiDevice(const MidiDevice&) = delete;
  MidiDevice& operator=(const MidiDevice&) = delete;

  bool canWrite() override;
  void write(std::string_view bytes) override;
  bool hasInput() override;
  std::uint8_t read() override;
  std::size_t inputWaiting() override;
  bool failed() override { return failed_; }
  // What was opened, to know it again: the file MIDI IN is read from, and
  // the one MIDI OUT is written to (the same for one file).
  const DeviceIdentity& identity() const { return in_.identity; }
  const DeviceIdentity& outIdentity() const { return out_.identity; }
  // Sleep in ppoll(2) until the device is ready or the limit has passed;
  // bytes held back go out meanwhile as the driver takes them.
  void waitForInput(Clock::Duration limit) override;
  void waitForOutput(Clock::Duration limit) override;

 private:
  // One open device file and its line settings.
  struct End {
    int fd = -1;
    DeviceIdentity identity;
    std::unique_ptr<SerialLine> serialLine;
  };

  void receive();
  // The events ready when the wait ended: input, output room, or neither.
  struct Ready {
    bool input = false;
    bool output = false;
  };
  Ready waitFor(bool input, bool output, Clock::Duration limit);
  void flush();
  void fail();

  End in_;
  End out_;  // fd -1: the same file as in_
  std::deque<std::uint8_t> input_;
  Bytes output_;  // bytes the driver has not taken yet
  bool failed_ = false;
};

// `path` opened again after its device went away, if it leads to that same
// device `was` and it can come back (a pseudo-terminal never does); nothing
// otherwise, and nothing is set on or written to what the path leads to.
std::unique_ptr<MidiStream> reopenMidiDevice(const std::string& name, const std::string& path,
                                             const std::optional<AlsaSubdevice>& subdevice, const DeviceIdentity& was);
// The same for MIDI IN and OUT of two files: both must be back.
std::unique_ptr<MidiStream> reopenMidiDevices(const MidiDeviceFile& in, const MidiDeviceFile& out,
                                              const DeviceIdentity& wasIn, const DeviceIdentity& wasOut);

// The message for a device that did not open for `access` (O_RDWR,
// O_RDONLY, O_WRONLY), by errno.
std::string midiOpenFailure(const std::string& name, const std::string& path, int error, int access);

// What to do about a device whose permissions refuse this user: usually to
// join the group that owns it, named from the device file.
std::string accessAdvice(const std::string& path);

// Nothing when this user may open `path` for reading and writing; else why
// not, and what to do.
std::optional<std::string> accessProblem(const std::string& path);

}  // namespace vorquill
