#include <string>

#include "common/escaped_text.h"
#include "host/library_files.h"
#include "k1/location.h"
#include "librarian/base/terminal_text.h"
#include "librarian/base/tool_error.h"
#include "librarian/commands/commands.h"
#include "librarian/content/patch_export.h"
#include "librarian/files/library_writer.h"

namespace vorquill::tool {
namespace {

constexpr int kFirstChannel = 1;
constexpr int kLastChannel = 16;
constexpr std::size_t kLocationCodeLength = 3;  // IA1
// The output that stands for standard output; "./-" is a file of that name.
const std::string kStandardOutputName = "-";

}  // namespace

const CommandHelp kExportHelp = {
    "Writes the one-program dump that Vorquill would send for patch N to the K1\n"
    "location CODE on MIDI channel C, so that any SysEx sender can send it. A\n"
    "patch that 'send' refuses is refused too, and nothing is written: one in no\n"
    "record of k1Index.dat, an incomplete record, or a byte of 0x80 or more,\n"
    "which the K1 would take as a MIDI command.\n"
    "\n"
    "Options:\n"
    "  --to CODE          the K1 location: IA1 to ID8, iA1 to iD8, EA1 to ED8,\n"
    "                     eA1 to eD8 (the bank letter in either case)\n"
    "  --channel C        the MIDI channel, 1 to 16 (default 1)\n"
    "  --library DIR      the library's folder (default: the current folder)\n"
    "  -o, --output FILE  the file to write; - writes the dump to standard output\n"
    "                     (a pipe or a file, not a terminal), and the line that\n"
    "                     says so to standard error\n"
    "  --force            replace FILE if it exists\n",
    "Exit status: 0 written, 1 the patch cannot be sent, FILE not written, or a\n"
    "write error, 2 usage error.\n"};

int exportCommand(const Parsed& parsed, Io io) {
  if (parsed.operands().size() != 1) throw UsageError("export: name one patch number N");
  const auto patch = wholeNumber(parsed.operands()[0], 1, libraryFormat::maxPatchCount);
  if (!patch) {
    throw UsageError("export: the patch number is a whole number from 1 to " +
                     std::to_string(libraryFormat::maxPatchCount) + ", not '" + parsed.operands()[0] + "'");
  }
  if (!parsed.has("to")) throw UsageError("export: --to CODE names the K1 location (IA1 to eD8)");
  const std::string code = parsed.value("to", "");
  const auto location = code.size() == kLocationCodeLength ? parseLocation(code) : std::nullopt;
  if (!location) throw UsageError("export: '" + code + "' is no K1 location; they go from IA1 to eD8");
  const std::string channelText = parsed.value("channel", std::to_string(kFirstChannel));
  const auto channel = wholeNumber(channelText, kFirstChannel, kLastChannel);
  if (!channel) throw UsageError("export: the MIDI channel goes from 1 to 16, not '" + channelText + "'");
  if (!parsed.has("output")) throw UsageError("export: -o FILE.syx names the file to write");
  const std::string output = parsed.value("output", "");
  if (output == kStandardOutputName && io.outIsTerminal) {
    throw UsageError("export: -o - writes the dump's bytes to standard output, which is a terminal here; "
                     "send them to a file or a pipe (-o - > FILE.syx)");
  }
  const bool force = parsed.has("force");
  const std::string directory = parsed.value("library", ".");
  prepareLibraryFolder(directory, io);
  const auto files = libraryFolderFiles(directory);
  const Library library = loadForCommand(directory, *files);
  const Bytes dump = exportDump(library, *patch, *location, *channel);
  const bool toOutput = output == kStandardOutputName;
  if (toOutput) {
    io.out << dump;
  } else {
    writeWholeFile(output, dump, force);
  }
  // Beside a dump on standard output, the line that says so goes with the notes.
  (toOutput ? io.notes() : io.done()) << kProgramName << ": wrote patch " << *patch << " '"
                                      << glyphsAsUtf8(Library::slotName(library.indexNames, *patch)) << "' for "
                                      << formatLocation(*location) << " on channel " << *channel << " to "
                                      << (toOutput ? "stdout" : escapedPath(output)) << "\n";
  return 0;
}

}  // namespace vorquill::tool
