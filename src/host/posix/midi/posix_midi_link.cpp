#include "host/posix/midi/posix_midi_link.h"

#include "host/midi_link.h"
#include "host/midi_platform.h"
#include "host/posix/midi/alsa_names.h"
#include "host/posix/midi/direct_ports.h"
#include "host/posix/midi/midi_device.h"
#include "link/reopening_link.h"

namespace vorquill {
namespace {

const std::string kPortsName = "ports";

}  // namespace

std::optional<MidiDeviceChoice> parseMidiDevice(const std::string& device, const std::string& devRoot,
                                                const std::string& procRoot) {
  if (device == kPortsName) return MidiDeviceChoice{MidiBackend::directPorts, device, ""};
  if (const auto alsa = parseAlsaName(device)) {
    const std::string card = std::to_string(alsaCardNumber(device, alsa->card, procRoot));
    MidiDeviceChoice choice{MidiBackend::deviceFile, device,
                            devRoot + "/snd/midiC" + card + "D" + std::to_string(alsa->device)};
    if (alsa->subdevice) {
      choice.subdevice = alsa->subdevice;
      choice.controlPath = devRoot + "/snd/controlC" + card;
    }
    return choice;
  }
  if (device.find('/') != std::string::npos) return MidiDeviceChoice{MidiBackend::deviceFile, device, device};
  return std::nullopt;
}

const char* midiDeviceNote() { return " Under sudo, \"ports\" gives\nup root once the ports are granted."; }

namespace platform {

const std::vector<MidiDeviceName>& midiDeviceForms() {
  static const std::vector<MidiDeviceName> forms = {
      {"hw:CARD,DEVICE",
       "an ALSA raw MIDI port, /dev/snd/midiC{CARD}D{DEVICE}; CARD is the card's number or its id (hw:UMONE,0)"},
      {"hw:CARD,DEV,SUB", "subdevice SUB of that port: one MIDI IN and OUT pair of an interface with several"},
      {"PATH", "a MIDI device file: /dev/midi1, a serial adapter /dev/ttyUSB0 (raw, 31250 baud)"},
  };
  return forms;
}

const char* midiDeviceFormsInBrief() { return "hw:CARD,DEVICE[,SUBDEVICE] or a device path such as /dev/midi1"; }

const std::vector<MidiDeviceName>& midiDeviceNames() {
  static const std::vector<MidiDeviceName> names = {
      {kPortsName, "an MPU-401 at I/O ports 0x330-0x331 (x86 Linux; root or CAP_SYS_RAWIO)"},
  };
  return names;
}

std::unique_ptr<PortIo> openMidiDevice(const std::string& device, Clock& clock) {
  const auto choice = parseMidiDevice(device);
  if (!choice) return nullptr;
  if (choice->backend == MidiBackend::directPorts) return openSystemDirectPorts();
  // The first open reports why it failed. A later one, after the device
  // has gone, finds that same device back or leaves it gone: the path may
  // lead to another one by then.
  std::optional<AlsaSubdevice> subdevice;
  if (choice->subdevice) subdevice = AlsaSubdevice{choice->controlPath, *choice->subdevice};
  auto stream = std::make_unique<MidiDevice>(choice->name, choice->path, subdevice);
  auto reopen = [name = choice->name, path = choice->path, subdevice, was = stream->identity()] {
    return reopenMidiDevice(name, path, subdevice, was);
  };
  return std::make_unique<ReopeningLink>(std::move(stream), reopen, clock);
}

}  // namespace platform
}  // namespace vorquill
