#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/io.h"
#include "common/bytes.h"
#include "k1/memory_transfer.h"
#include "session/k1_session.h"

namespace vorquill::tool {

// One dump of a run that send or restore makes, and how the report names it.
struct PlannedWrite {
  Bytes message;          // a whole K1 dump; the run puts in the K1's channel
  double units = 1;       // what the progress line counts of it: patches, dumps
  std::string stoppedAt;  // "patch 5 'Grand 1   ' to IA5": the dump a run stopped at
  bool several = false;   // whether it writes several locations: "the K1 wrote them"
};

// A run of dumps, made whole before the K1 is looked for: what a command
// writes, and the words of its report.
struct WritePlan {
  std::string what;  // the progress line's name: "send"
  std::string unit;  // what it counts: "patches"
  std::vector<PlannedWrite> dumps;
  // The dumps from `from` to before `to` (at least one) in the lines after
  // a run that stopped: "patches 1-4 to IA1-IA4", "singles IA1-ID8, multis
  // of the card".
  std::function<std::string(std::size_t from, std::size_t to)> listed;
  // The line of a run that wrote every dump, after the program's name;
  // `selected` is the location that the closing program change selected.
  std::function<std::string(int channel, std::optional<int> selected)> done;
};

// Writes the plan's dumps on `channel`, each once the K1 has answered
// "write complete" to the one before, with a progress line, framed by the
// program changes of writeDumps.
WriteRun runWrites(K1Session& session, int channel, const WritePlan& plan);

// Says how the run went. After a run that wrote every dump: the plan's line
// on `io.done()`, and 0. Otherwise throws ToolError (Interrupted after Ctrl-C)
// whose lines say why the run stopped and list the dumps written, those
// that may or may not have been (no answer), and those not written, then
// the location that is selected.
int reportWrites(Io io, int channel, const WritePlan& plan, const WriteRun& run);

// "IA1-ID8", or "IA5" for one location.
std::string locationRange(int first, int count);
// "1-32", or "7".
std::string numberRange(int first, int count);

}  // namespace vorquill::tool
