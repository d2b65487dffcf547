#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "common/clock.h"
#include "librarian/base/command_io.h"

namespace vorquill::tool {

// What the commands that talk to a K1 take from their surroundings.
struct ToolContext {
  bool errIsTerminal = false;  // progress is redrawn in place on it
  Clock* clock = nullptr;      // null: the system's steady clock
  // The names of the MIDI devices found; null: the system's.
  std::function<std::vector<std::string>()> midiDevices = nullptr;
  LinkOpener openLink = nullptr;  // empty: the platform's devices and the simulated K1s
  KeysOpener openKeys = nullptr;  // empty: the terminal of standard input
  bool outIsTerminal = false;     // what a dump written to `out` would reach
  std::ostream* prose = nullptr;  // the tool's own words on `out`; null: `out` itself
};

// The whole of vorquill-library: the arguments after the program's name,
// results on `out`, messages on `err`. Returns the exit status: 0 success,
// 1 problems found, 2 a usage error, 130 interrupted (interruptingSignal()
// of host/interrupts.h tells by what).
int runTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, ToolContext context = {});

// The exit status of a run with these arguments whose output could not all
// be written: 1, or 2 for check, diff, doctor and find, whose 1 is an
// answer.
int writeErrorStatus(const std::vector<std::string>& arguments);

}  // namespace vorquill::tool
