#include <string>
#include <vector>

#include "common/escaped_text.h"
#include "librarian/base/terminal_text.h"
#include "librarian/base/tool_error.h"
#include "librarian/commands/commands.h"
#include "librarian/content/patch_settings.h"
#include "librarian/files/parameter_edit.h"
#include "librarian/session/stop_requests.h"

namespace vorquill::tool {

const CommandHelp kSetHelp = {
    "Changes parameters of patch N (an index line number) in the record it\n"
    "sends, and prints each change, old -> new. A PARAM is named as show's JSON\n"
    "names it: a common one alone (volume, poly_mode, vibrato_speed), a\n"
    "source's with s1. to s4. before it (s1.wave, s2.level, s3.key_track). A\n"
    "VALUE is in the units show prints: volume 1 to 100, a depth -50 to +50, a\n"
    "wave 1 to 256 or its name (s1.wave=\"VOICE LOOP\"), a choice by its name\n"
    "(poly_mode=POLY2), a switch on or off, a fixed key as a note number or\n"
    "name (60 is C3). A source's coarse tune needs its key track on, its fixed\n"
    "key off: they are one byte. Every assignment is checked before anything\n"
    "is written; one that cannot be made is refused with what the parameter\n"
    "takes, and the library is left as it was. The name is changed with\n"
    "'vorquill-library rename'. A library that check finds a problem in is\n"
    "refused. The poly mode, sources and volume that sample and backup write\n"
    "in a patch line follow the record, where the line holds what they wrote.\n"
    "\n"
    "Options:\n"
    "  --library DIR      the library's folder (default: the current folder)\n",
    "Exit status: 0 changed (or every value already as given), 1 the library or\n"
    "the patch cannot be changed (nothing is written) or a write error, 2 usage\n"
    "error.\n"};

int setCommand(const Parsed& parsed, Io io) {
  if (parsed.operands().size() < 2) {
    throw UsageError("set: name patch N and at least one PARAM=VALUE, such as volume=80 or s1.wave=238");
  }
  const auto patch = wholeNumber(parsed.operands()[0], 1, libraryFormat::maxPatchCount);
  if (!patch) {
    throw UsageError("set: the patch number is a whole number from 1 to " +
                     std::to_string(libraryFormat::maxPatchCount) + ", not '" + escapedText(parsed.operands()[0]) +
                     "'");
  }
  std::vector<Setting> settings;
  try {
    settings = readSettings(PatchKind::single,
                            std::vector<std::string>(parsed.operands().begin() + 1, parsed.operands().end()));
  } catch (const SettingRefused& refused) {
    throw UsageError("set: " + escapedText(refused.what()));
  }
  const std::string directory = libraryToChange(parsed, io);
  const StopRequests stops;
  if (stops.requested()) throw Interrupted("interrupted; nothing was changed");
  const PatchEdit edit = setParameters(directory, *patch, settings, [&] { return stops.requested(); });
  const std::string label = "patch " + std::to_string(*patch) + " '" + glyphsAsUtf8(edit.name) + "'";
  if (edit.changes.empty()) {
    io.done() << kProgramName << ": " << folderPrefix(directory) << label
              << " already has these values; nothing was changed\n";
    return 0;
  }
  io.done() << kProgramName << ": " << folderPrefix(directory) << "changed " << label << ":\n";
  for (const std::string& change : edit.changes) io.done() << "  " << change << "\n";
  return 0;
}

}  // namespace vorquill::tool
