#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "k1/memory_image.h"
#include "k1/memory_transfer.h"
#include "librarian/base/command_io.h"
#include "librarian/history/history_store.h"
#include "librarian/session/k1_session.h"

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
  std::string what;  // the progress line's name, and the history's command: "send"
  std::string unit;  // what it counts: "patches"
  std::vector<PlannedWrite> dumps;
  // The dumps from `from` to before `to` (at least one) in the lines after
  // a run that stopped: "patches 1-4 to IA1-IA4", "singles IA1-ID8, multis
  // of the card".
  std::function<std::string(std::size_t from, std::size_t to)> listed;
  // The line of a run that wrote every dump, after the program's name;
  // `selected` is the location that the closing program change selected.
  std::function<std::string(int channel, std::optional<int> selected)> done;
  // For an undo: the history entry whose "before" the dumps are.
  int undoes = 0;
  // What the places hold now, for each dump one of the same places, when
  // the command has read it already; otherwise the run reads it.
  std::optional<std::vector<Bytes>> held;
};

// What a command that writes into a K1 was asked about the guards around
// the writes: --no-history, --no-verify, --pace MS.
struct WriteOptions {
  bool history = true;
  bool verify = true;
  Clock::Duration pace{};  // zero: the wire's rate
  // Whether a stop request ends the run between two messages; a write that
  // puts a sound back after one goes on to its end.
  bool stoppable = true;
};

// A place that differs when read back is written again at this pace when
// none was asked for.
constexpr Clock::Duration kRetryPace = std::chrono::milliseconds(30);

// Places written that were not verified, and why.
struct NotVerified {
  std::vector<MemoryPlace> places;
  std::string why;  // "read back, it differs from what was sent"
};

// How a guarded run went: the writes, the history entry, the read-back.
struct WriteOutcome {
  WriteRun run;
  int entry = 0;          // the history entry written, 0 for none
  bool readBack = false;  // whether the places written were to be read back
  bool readBackStopped = false;
  // Places that differed when first read back, and were written again.
  std::vector<MemoryPlace> rewritten;
  Clock::Duration retryPace{};
  std::vector<MemoryPlace> verified;  // read back as written
  std::vector<NotVerified> notVerified;
  // The closing program change did not go out: the interface took no byte.
  bool selectFailed = false;
  std::string historyProblem;  // the entry could not be brought up to date
};

// What `messages` write, as the K1 holds it (readWhatDumpsWrite), with a
// progress line in records named `what`.
ImageRead readPlaces(K1Session& session, int channel, const std::vector<Bytes>& messages, const std::string& what,
                     const StopRequested& stop);

// The user's history, its folder made, when `options` keep one: called
// before anything goes to the K1. Throws ToolError saying that nothing was
// sent when there is no such folder.
std::optional<HistoryStore> historyFor(const WriteOptions& options);

// Writes the plan's dumps on `channel`, each once the K1 has answered
// "write complete" to the one before, with a progress line, framed by the
// program changes of writeDumps. Between the program change away and the
// first dump, unless `options` say otherwise: what the dumps' places hold
// is read (or taken from the plan) and kept in the user's history, on disk
// before the first dump goes out; nothing is written when that fails
// (ToolError). After the last dump answered, before the closing program
// change: the places written are read back; after a run that wrote every
// dump, a place that differs is written once more (paced, with kRetryPace
// unless a pace was asked for) and read again. The entry is then brought
// up to date. Throws Interrupted when a stop comes before the first dump.
WriteOutcome runWrites(K1Session& session, int channel, const WritePlan& plan, const WriteOptions& options);

// Says how the run went, place by place. What was verified and the
// history entry go to `io.done()` however the run went: after a run that
// wrote every dump, the plan's line first (a place written again after its
// read-back differed is a note). Returns 0 when every dump was written,
// verified or not read back, and the closing program change went out.
// Otherwise throws ToolError (Interrupted after Ctrl-C) whose lines say why
// the run stopped and list the dumps written, those that may or may not
// have been (no answer, answers that disagree), and those not written, and
// the location that is selected; then the places written but not
// verified, and why.
int reportWrites(Io io, int channel, const WritePlan& plan, const WriteOutcome& outcome);

// "IA1-ID8", or "IA5" for one location.
std::string locationRange(int first, int count);
// "1-32", or "7".
std::string numberRange(int first, int count);
// "IA1-IA7, IB1-ID8, MA1": the places, runs of neighbours as ranges.
std::string placeRanges(const std::vector<MemoryPlace>& places);

}  // namespace vorquill::tool
