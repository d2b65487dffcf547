#include <string>
#include <vector>

#include "host/console_window.h"
#include "host/interrupts.h"
#include "host/program_arguments.h"
#include "host/standard_streams.h"
#include "host/terminal_info.h"
#include "librarian/base/command_io.h"
#include "librarian/base/tool_error.h"
#include "librarian/commands/run_tool.h"

int main(int argc, char** argv) {
  using namespace vorquill::tool;
  vorquill::markProgramRunning();
  vorquill::restoreDevicesOnSignals();
  vorquill::StandardStreams streams;
  // Results go out buffered; a message on stderr comes after what stdout has
  // taken so far, as on a terminal that shows both it must.
  streams.err().tie(&streams.out());
  std::vector<std::string> arguments = vorquill::programArguments(argc, argv);
  // A window that closes as the program ends (Explorer, the Start menu)
  // shows the commands for no command line, and stays until what it says
  // has been read.
  const bool ownWindow = vorquill::consoleClosesAtExit();
  if (ownWindow && arguments.empty()) arguments = {"--help"};
  ToolContext context{vorquill::standardErrorIsTerminal(), nullptr};
  context.outIsTerminal = vorquill::standardOutputIsTerminal();
  context.prose = &streams.prose();
  int status = runTool(arguments, streams.out(), streams.err(), context);
  // A result cut short by a full disk is no success, nor is it an answer.
  status = streams.finish(kProgramName, status, writeErrorStatus(arguments));
  // Cleaned up after an interruption, or done with a stop signal that came
  // near the end: now end by the signal itself, as a calling shell or make
  // expects, so that a script does not carry on.
  if (status == kExitInterrupted || vorquill::interruptingSignal() != 0) vorquill::endByInterruption();
  if (ownWindow) vorquill::waitForAKeyToClose();
  return status;
}
