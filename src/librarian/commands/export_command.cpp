/*
 * Turns one patch of a library into a dump for a chosen K1 location and channel, and writes it to
 * a file or to standard output. The arguments are checked in full before the library is loaded, so
 * a mistyped option costs no reading and leaves no output.
 */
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

int exportCommand(Invocation& call) {
  const Parsed& parsed = call.parsed;
  Io io = call.io;
  const auto patch = wholeNumber(parsed.operands()[0], 1, libraryFormat::maxPatchCount);
  if (!patch) {
    throw UsageError("export: the patch number is a whole number from 1 to " +
                     std::to_string(libraryFormat::maxPatchCount) + ", not '" + parsed.operands()[0] + "'");
  }
  if (!parsed.has("to")) throw UsageError("export: --to CODE names the K1 location (IA1 to eD8)");
  const std::string code = parsed.value("to", "");
  // The length is checked first, so parseLocation() sees only codes of three characters. Text of
  // another length and an unknown code end in the same error.
  const auto location = code.size() == kLocationCodeLength ? parseLocation(code) : std::nullopt;
  if (!location) throw UsageError("export: '" + code + "' is no K1 location; they go from IA1 to eD8");
  // Without --channel the default goes through the same check as a typed value.
  const std::string channelText = parsed.value("channel", std::to_string(kFirstChannel));
  const auto channel = wholeNumber(channelText, kFirstChannel, kLastChannel);
  if (!channel) throw UsageError("export: the MIDI channel goes from 1 to 16, not '" + channelText + "'");
  if (!parsed.has("output")) throw UsageError("export: -o FILE.syx names the file to write");
  const std::string output = parsed.value("output", "");
  // Raw dump bytes would garble a terminal, so this is refused before any work is done.
  if (output == kStandardOutputName && io.outIsTerminal) {
    throw UsageError(
        "export: -o - writes the dump's bytes to standard output, which is a terminal here; "
        "send them to a file or a pipe (-o - > FILE.syx)");
  }
  const bool force = parsed.has("force");
  const std::string directory = call.folder();
  const auto files = libraryFolderFiles(directory);
  const Library library = loadForCommand(directory, *files);
  const Bytes dump = exportDump(library, *patch, *location, *channel);
  const bool toOutput = output == kStandardOutputName;
  if (toOutput) {
    // Nothing else goes to io.out, not even a line end, so that a pipe or file receives the dump
    // alone.
    io.out << dump;
  } else {
    // `force` comes from --force and is passed on, since the decision about the target file is
    // made in writeWholeFile().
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
