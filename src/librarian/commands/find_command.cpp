#include <string>

#include "common/escaped_text.h"
#include "librarian/base/tool_error.h"
#include "librarian/commands/commands.h"
#include "librarian/session/k1_session.h"
#include "librarian/session/problem_texts.h"

namespace vorquill::tool {
int findCommand(Invocation& call) {
  Io io = call.io;
  K1Session& session = call.session();
  const int only = session.givenChannel().value_or(0);
  const FoundK1 found = session.findChannels();
  // Of several devices, where it answered is part of what was found.
  const std::string at = session.askedInTurn() ? " at " + escapedText(session.device()) : "";
  for (const int channel : found.channels) io.out << "K1 found on MIDI channel " << channel << at << "\n";
  if (found.stopped) throw Interrupted("interrupted while looking for the K1");
  if (found.interfaceTimedOut) throw ToolError(interfaceSilentWhileLooking());
  if (found.channels.empty() && only != 0) {
    // A K1 on another channel is named, not sent to the cables.
    session.heard(Problem::noAnswer);
  }
  if (found.channels.empty()) {
    const std::string channels =
        only != 0 ? "MIDI channel " + std::to_string(only) + ", nor on any other channel" : "MIDI channels 1 to 16";
    throw ToolError("no K1 answered on " + channels + "; " + kWhatToCheck);
  }
  return 0;
}

}  // namespace vorquill::tool
