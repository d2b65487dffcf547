/*
 * Turns the command line's words into an Options value and composes the --help text. parseOptions
 * gives the arguments and a table of four long options to parseCommandLine, rewords its errors as
 * std::invalid_argument for the user, and then copies what was found. Both functions only return a
 * value or throw; printing and opening a device are left to the caller.
 */
#include "host/options.h"

#include <stdexcept>

#include "common/command_line.h"
#include "host/midi_link.h"

namespace vorquill {

Options parseOptions(const std::vector<std::string>& arguments) {
  CommandLine line;
  try {
    // A short name of 0 means the option has none, so -h is the one short form here; the last
    // field tells whether a value must follow.
    line = parseCommandLine(arguments,
                            {{"help", 'h', false}, {"version", 0, false}, {"list-midi", 0, false}, {"midi", 0, true}});
  } catch (const CommandLineError& error) {
    if (error.problem() == CommandLineError::Problem::missingValue) {
      throw std::invalid_argument(error.option() + " needs a device name");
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
  options.midiDevice = line.value("midi");
  // An empty value, as in --midi=, is not the parser's missing value, so it is refused here in the
  // same words.
  if (options.midiDevice && options.midiDevice->empty()) throw std::invalid_argument("--midi needs a device name");
  return options;
}

std::string usageText() {
  // midiDeviceHelp ends its own lines and midiDeviceNote begins with its own line break or is
  // empty, so the sentence before the note ends without one.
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
         "  --version      show the version, copyright and licence, and exit\n"
         "\n"
         "DEVICE is one of:\n" +
         midiDeviceHelp() +
         "Without --midi or VORQUILL_MIDI, the one MIDI device found is used; when there\n"
         "are none or several, vorquill lists them and ends." +
         midiDeviceNote() + "\n";
}

}  // namespace vorquill
