#pragma once

#include <chrono>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "librarian/commands/run_tool.h"
#include "support/manual_clock.h"

namespace vorquill::testing {

// What vorquill-library gave for one run in process.
struct ToolOutcome {
  int status;
  std::string out;
  std::string err;
  double seconds = 0;  // on the clock the command kept, where it had one of the test's
};

// vorquill-library in process, its output collected.
inline ToolOutcome runLibraryTool(const std::vector<std::string>& arguments) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = tool::runTool(arguments, out, err);
  return {status, out.str(), err.str()};
}

// The same with the simulated K1 on `clock`, which moves on only as the
// command sleeps, so that nothing waits; `terminal` as for standard error;
// the link and the keys from the test's own openers where it gives them.
inline ToolOutcome runLibraryToolOn(const std::vector<std::string>& arguments, ManualClock& clock,
                                    bool terminal = false, tool::LinkOpener openLink = {},
                                    tool::KeysOpener openKeys = {}) {
  std::ostringstream out;
  std::ostringstream err;
  tool::ToolContext context{terminal, &clock};
  context.openLink = std::move(openLink);
  context.openKeys = std::move(openKeys);
  const int status = tool::runTool(arguments, out, err, context);
  return {status, out.str(), err.str(), std::chrono::duration<double>(clock.current().time_since_epoch()).count()};
}

// The same with `devices` standing for the MIDI devices the system finds.
inline ToolOutcome runLibraryToolWithDevices(const std::vector<std::string>& arguments,
                                             const std::vector<std::string>& devices) {
  ManualClock clock;
  std::ostringstream out;
  std::ostringstream err;
  const int status =
      tool::runTool(arguments, out, err, tool::ToolContext{false, &clock, [devices] { return devices; }});
  return {status, out.str(), err.str(), std::chrono::duration<double>(clock.current().time_since_epoch()).count()};
}

// The same on a clock of its own.
inline ToolOutcome runLibraryToolOnClock(const std::vector<std::string>& arguments, bool terminal = false) {
  ManualClock clock;
  return runLibraryToolOn(arguments, clock, terminal);
}

}  // namespace vorquill::testing
