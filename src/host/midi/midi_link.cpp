#include "host/midi/midi_link.h"

#include <cctype>
#include <thread>

#include "host/midi/direct_ports.h"
#include "host/midi/midi_device.h"
#include "host/midi/midi_link_error.h"
#include "sim/mpu401_emulation.h"
#include "sim/simulated_k1.h"

namespace vorquill {
namespace {

constexpr std::size_t kMaxNumberLength = 3;

bool isNumber(const std::string& text) {
  if (text.empty() || text.size() > kMaxNumberLength) return false;
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// hw:CARD,DEVICE or hw:CARD, as amidi names ports; the subdevice form
// hw:C,D,S cannot be chosen through the device file.
std::optional<std::string> alsaPath(const std::string& device) {
  const std::string prefix = "hw:";
  if (device.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const std::string rest = device.substr(prefix.size());
  const std::size_t comma = rest.find(',');
  const std::string card = rest.substr(0, comma);
  const std::string number = comma == std::string::npos ? "0" : rest.substr(comma + 1);
  if (!isNumber(card) || !isNumber(number)) return std::nullopt;
  return "/dev/snd/midiC" + std::to_string(std::stoi(card)) + "D" + std::to_string(std::stoi(number));
}

std::string unknownDevice(const std::string& device) {
  std::string names;
  for (const auto& entry : midiBackendNames()) names += entry.name + ", ";
  return "unknown MIDI device \"" + device + "\"; use one of " + names +
         "hw:CARD,DEVICE or a device path such as /dev/midi1 (names are lower case); --list-midi shows the devices "
         "found";
}

// What is left of a device that went away and did not come back: every
// port then reads as no card at all.
class GoneStream final : public MidiStream {
 public:
  bool canWrite() override { return false; }
  void write(std::uint8_t) override {}
  bool hasInput() override { return false; }
  std::uint8_t read() override { return 0xFF; }
  bool failed() override { return true; }
  void waitForInput(Clock::Duration limit) override { std::this_thread::sleep_for(limit); }
  void waitForOutput(Clock::Duration limit) override { std::this_thread::sleep_for(limit); }
};

// An MPU-401 emulation in front of a MIDI device file that, once the device
// has gone, opens the same path again at the next send.
class DeviceLink final : public PortIo {
 public:
  DeviceLink(std::string name, std::string path)
      : name_(std::move(name)),
        path_(std::move(path)),
        mpu_(std::make_unique<Mpu401Emulation>(std::make_unique<MidiDevice>(name_, path_))) {}

  std::uint8_t readPort(std::uint16_t port) override { return mpu_->readPort(port); }
  void writePort(std::uint16_t port, std::uint8_t value) override { mpu_->writePort(port, value); }
  void waitForInput(Clock::Duration limit) override { mpu_->waitForInput(limit); }
  void waitForOutput(Clock::Duration limit) override { mpu_->waitForOutput(limit); }

  void reopenIfGone() override {
    MidiStream& stream = mpu_->stream();
    stream.hasInput();  // notices a hang-up that came while the link was idle
    if (!stream.failed()) return;
    // The old device goes first: its line settings and its hold on the
    // signal handlers' restore must not outlive it.
    mpu_.reset();
    std::unique_ptr<MidiStream> device;
    try {
      device = std::make_unique<MidiDevice>(name_, path_);
    } catch (const MidiLinkError&) {
      device = std::make_unique<GoneStream>();
    }
    mpu_ = std::make_unique<Mpu401Emulation>(std::move(device));
  }

 private:
  std::string name_;
  std::string path_;
  std::unique_ptr<Mpu401Emulation> mpu_;
};

}  // namespace

const std::vector<MidiBackendName>& midiBackendNames() {
  static const std::vector<MidiBackendName> names = {
      {"sim", MidiBackend::simulatedK1, K1Settings{}, "a simulated K1 on channel 1, with a card, memory protect off"},
      {"sim:protect", MidiBackend::simulatedK1, K1Settings::memoryProtected(),
       "the simulated K1 with memory protect on"},
      {"sim:nocard", MidiBackend::simulatedK1, K1Settings::withoutCard(), "the simulated K1 without a card"},
      {"sim:silent", MidiBackend::simulatedK1, K1Settings::midiOutUnplugged(),
       "the simulated K1 with its MIDI OUT not connected"},
      {"ports", MidiBackend::directPorts, K1Settings{},
       "an MPU-401 at I/O ports 0x330-0x331 (x86 Linux; root or CAP_SYS_RAWIO)"},
  };
  return names;
}

std::optional<MidiDeviceChoice> parseMidiDevice(const std::string& device) {
  for (const auto& entry : midiBackendNames()) {
    if (device == entry.name) return MidiDeviceChoice{entry.backend, device, entry.k1, ""};
  }
  if (const auto path = alsaPath(device)) return MidiDeviceChoice{MidiBackend::deviceFile, device, {}, *path};
  if (device.find('/') != std::string::npos) return MidiDeviceChoice{MidiBackend::deviceFile, device, {}, device};
  return std::nullopt;
}

std::unique_ptr<PortIo> openMidiLink(const std::string& device, Clock& clock) {
  const auto choice = parseMidiDevice(device);
  if (!choice) throw MidiLinkError(unknownDevice(device));
  switch (choice->backend) {
    case MidiBackend::simulatedK1:
      return std::make_unique<Mpu401Emulation>(std::make_unique<SimulatedK1>(clock, choice->k1));
    case MidiBackend::directPorts: return openSystemDirectPorts();
    case MidiBackend::deviceFile: break;
  }
  return std::make_unique<DeviceLink>(choice->name, choice->path);
}

std::string midiDeviceHelp() {
  std::string text;
  const auto line = [&](const std::string& name, const std::string& description) {
    text += "  " + name + std::string(name.size() < 16 ? 16 - name.size() : 1, ' ') + description + "\n";
  };
  line("hw:CARD,DEVICE", "an ALSA raw MIDI port, /dev/snd/midiC{CARD}D{DEVICE}");
  line("PATH", "a MIDI device file: /dev/midi1, a serial adapter /dev/ttyUSB0 (raw, 31250 baud)");
  for (const auto& entry : midiBackendNames()) line(entry.name, entry.description);
  return text;
}

}  // namespace vorquill
