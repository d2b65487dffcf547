#include "host/options.h"

#include <stdexcept>

#include "host/midi/midi_link.h"

namespace vorquill {

Options parseOptions(const std::vector<std::string>& arguments) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "--list-midi") {
      options.listMidi = true;
    } else if (argument == "--midi") {
      if (i + 1 >= arguments.size()) throw std::invalid_argument("--midi needs a device name");
      options.midiDevice = arguments[++i];
    } else if (argument.rfind("--midi=", 0) == 0) {
      options.midiDevice = argument.substr(7);
    } else {
      throw std::invalid_argument("unknown argument '" + argument + "'");
    }
    if (options.midiDevice && options.midiDevice->empty()) throw std::invalid_argument("--midi needs a device name");
  }
  return options;
}

std::string usageText() {
  return "Usage: vorquill [--midi DEVICE]\n"
         "       vorquill --list-midi | --help | --version\n"
         "\n"
         "Sends single patches from the library k1Index.dat / k1Index.txt in the\n"
         "current directory to a Kawai K1.\n"
         "\n"
         "Options:\n"
         "  --midi DEVICE  the MIDI link to the K1 (also: environment variable VORQUILL_MIDI)\n"
         "  --list-midi    list the MIDI devices found and exit\n"
         "  --help         show this text and exit\n"
         "  --version      show the version and exit\n"
         "\n"
         "DEVICE is one of:\n" +
         midiDeviceHelp() +
         "Without --midi or VORQUILL_MIDI, the one MIDI device found is used; when there\n"
         "are none or several, vorquill lists them and ends. Under sudo, \"ports\" gives\n"
         "up root once the ports are granted.\n";
}

}  // namespace vorquill
