/*
 * Changes parameters of one patch in a library folder. The patch number and the settings are
 * parsed before the folder is looked at, so a bad number or a refused setting ends as a UsageError
 * without any library being needed. setParameters does the edit itself; the code after it only
 * reports the changes it returns, where an empty list means that the patch had these values
 * already.
 */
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

int setCommand(Invocation& call) {
  const Parsed& parsed = call.parsed;
  Io io = call.io;
  const auto patch = wholeNumber(parsed.operands()[0], 1, libraryFormat::maxPatchCount);
  if (!patch) {
    throw UsageError("set: the patch number is a whole number from 1 to " +
                     std::to_string(libraryFormat::maxPatchCount) + ", not '" + escapedText(parsed.operands()[0]) +
                     "'");
  }
  std::vector<Setting> settings;
  try {
    // Operand 0 is the patch number, so the settings start at the second operand.
    settings = readSettings(PatchKind::single,
                            std::vector<std::string>(parsed.operands().begin() + 1, parsed.operands().end()));
  } catch (const SettingRefused& refused) {
    throw UsageError("set: " + escapedText(refused.what()));
  }
  const std::string directory = call.folder();
  refuseNoLibrary(directory);
  const StopRequests stops;
  if (stops.requested()) throw Interrupted("interrupted; nothing was changed");
  // The callback lets setParameters notice a stop request that comes after the test above.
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
