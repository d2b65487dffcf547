#include "vorquill/options.h"

#include <stdexcept>

#include "common/command_line.h"
#include "host/midi_link.h"

namespace vorquill {

Options parseOptions(const std::vector<std::string>& arguments) {
  CommandLine line;
  try {
    line = parseCommandLine(arguments, {{"help", 'h', false},
                                        {"version", 0, false},
                                        {"list-midi", 0, false},
                                        {"midi", 0, true},
                                        {"midi-in", 0, true},
                                        {"midi-out", 0, true},
                                        {"library", 0, true}});
  } catch (const CommandLineError& error) {
    if (error.problem() == CommandLineError::Problem::missingValue) {
      throw std::invalid_argument(error.option() +
                                  (error.option() == "--library" ? " needs a folder" : " needs a device name"));
    }
    if (error.problem() == CommandLineError::Problem::unexpectedValue) {
      throw std::invalid_argument(error.option() + " takes no value");
    }
    if (error.problem() == CommandLineError::Problem::ambiguousOption) {
      throw std::invalid_argument(ambiguityText(error));
    }
    throw std::invalid_argument("unknown argument '" + error.option() + "'");
  }
  if (!line.operands.empty()) throw std::invalid_argument("unknown argument '" + line.operands.front() + "'");
  Options options;
  options.help = line.has("help");
  options.version = line.has("version");
  options.listMidi = line.has("list-midi");
  options.midi = MidiChoice{line.value("midi"), line.value("midi-in"), line.value("midi-out")};
  if (const auto problem = midiChoiceProblem(options.midi)) throw std::invalid_argument(*problem);
  options.library = line.value("library");
  if (options.library && options.library->empty()) throw std::invalid_argument("--library needs a folder");
  return options;
}

std::string libraryFolderOf(const Options& options, const std::optional<std::string>& environmentValue) {
  if (options.library) return *options.library;
  if (environmentValue && !environmentValue->empty()) return *environmentValue;
  return ".";
}

std::string usageText() {
  return "Usage: vorquill [--library DIR] [--midi DEVICE | --midi-in IN --midi-out OUT]\n"
         "       vorquill --list-midi | --help | --version\n"
         "\n"
         "Sends single patches from the library k1Index.dat / k1Index.txt in the\n"
         "current directory (or DIR) to a Kawai K1.\n"
         "\n"
         "Options:\n"
         "  --library DIR   read the library from the folder DIR (also: the\n"
         "                  environment variable VORQUILL_LIBRARY)\n"
         "  --midi DEVICE   the MIDI link to the K1 (also: the environment variable\n"
         "                  VORQUILL_MIDI)\n"
         "  --midi-in IN    in place of --midi: the K1's answers come in through IN\n"
         "  --midi-out OUT  and reach it through OUT, two devices, or the two ports of\n"
         "                  an interface that are not found as a pair\n"
         "  --list-midi     list the MIDI devices found and exit\n"
         "  --help          show this text and exit\n"
         "  --version       show the version, copyright and licence, and exit\n"
         "\n"
         "DEVICE is one of:\n" +
         midiDeviceHelp() +
         "Without --midi or VORQUILL_MIDI, the one MIDI device found is used; when\n"
         "there are none or several, vorquill lists them and ends." +
         midiDeviceNote() + "\n";
}

}  // namespace vorquill
