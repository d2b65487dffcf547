/*
 * Plays singles one after another in a single K1 slot while the user steps through them with keys,
 * then leaves the current one there or writes the slot's own sound back. The command reads the
 * named singles first and closes that reader, then opens the session and hands both to an
 * Audition. Its run stores the slot's own sound in a history entry before it writes anything, so
 * that an undo can restore it even if the audition breaks off. That entry follows the audition: it
 * gathers the dumps sent, and its state ends as kept or putBack, or the entry is removed when the
 * K1 refused the first patch.
 */
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/escaped_text.h"
#include "console/keys.h"
#include "host/key_input.h"
#include "k1/location.h"
#include "k1/memory_image.h"
#include "k1/sysex.h"
#include "librarian/base/terminal_text.h"
#include "librarian/base/tool_error.h"
#include "librarian/commands/commands.h"
#include "librarian/history/history_store.h"
#include "librarian/records/patch_specs.h"
#include "librarian/session/dump_writes.h"
#include "librarian/session/k1_session.h"
#include "librarian/session/problem_texts.h"

namespace vorquill::tool {

namespace {

// Locations count from 0: IA1 to ID8 are 0 to 31 and iA1 to iD8 are 32 to 63, which makes this the
// last internal single.
constexpr int kDefaultSlot = 63;  // iD8
constexpr std::size_t kLocationCodeLength = 3;

struct AuditionRequest {
  std::vector<PatchSpec> specs;
  int slot = kDefaultSlot;
  std::string library;
  // Starts as the command line's options; singlesNamed replaces it with what its reader found.
  K1Options k1;
  WriteOptions writes;
};

AuditionRequest parseAudition(const Invocation& call) {
  const Parsed& parsed = call.parsed;
  AuditionRequest request;
  for (const std::string& operand : parsed.operands()) request.specs.push_back(parsePatchSpec("audition", operand));
  if (parsed.has("slot")) {
    const std::string code = parsed.value("slot", "");
    // The length is checked first, so a code with anything before or after its three characters is
    // refused without parseLocation seeing it.
    const auto slot = code.size() == kLocationCodeLength ? parseLocation(code) : std::nullopt;
    if (!slot) throw UsageError("audition: '" + escapedText(code) + "' is no K1 location; they go from IA1 to eD8");
    request.slot = *slot;
  }
  request.library = parsed.value("library", ".");
  request.k1 = call.k1;
  request.writes = call.writes;
  return request;
}

// The singles the SPECs name; a multi is skipped with a note. Throws
// ToolError when none is left. Where a k1:CODE was read, the K1's device
// and channel go into `request`.
std::vector<NamedRecord> singlesNamed(AuditionRequest& request, Io io) {
  std::vector<NamedRecord> singles;
  int failures = 0;
  {
    // A K1 that a k1:CODE was read from is let go before the audition opens it.
    PatchReader reader(request.library, request.k1, io);
    for (const PatchSpec& spec : request.specs) {
      for (NamedRecord& named : reader.read(spec)) {
        if (named.kind == PatchKind::single) {
          singles.push_back(std::move(named));
        } else {
          io.notes() << kProgramName << ": note: skipped " << named.label << ", a multi: the slot plays singles\n";
        }
      }
    }
    // Both values are taken while the reader still exists, since it ends with this block.
    failures = reader.failures();
    request.k1 = reader.k1Found();
  }
  if (singles.empty()) throw ToolError("no single to play; nothing was written");
  // Said after the check above, so there is at least one other to play.
  if (failures > 0) io.notes() << kProgramName << ": the others are played\n";
  return singles;
}

// The name is the first 10 bytes of a single's record.
std::string nameOf(const Bytes& record) { return "'" + glyphsAsUtf8(record.substr(0, 10)) + "'"; }

// The write of one dump to the slot, framed as send's (the slot selected
// after it), neither kept nor read back: the audition's entry keeps it.
WritePlan slotPlan(const Bytes& dump, const std::string& what, const std::string& done) {
  WritePlan plan;
  plan.what = "audition";
  plan.unit = "dumps";
  plan.dumps.push_back({dump, 1, what, false});
  // The lambdas hold copies of the texts, because the plan is used after this function and its
  // parameters are gone.
  plan.listed = [what](std::size_t, std::size_t) { return what; };
  // Gives for instance "put back iD8's own sound 'NAME' on MIDI channel 1; iD8 is selected"; the
  // last part is left out when no location was selected.
  plan.done = [done](int channel, std::optional<int> selected) {
    return done + " on MIDI channel " + std::to_string(channel) +
           (selected ? "; " + std::string(formatLocation(*selected)) + " is selected" : "");
  };
  return plan;
}

// How the keys ended the audition.
enum class Ending { keep, putBack, interrupted, closed };

// Two rules hold while it runs: a dump is in the stored history entry before it is sent, and
// current_ names the last patch whose write went through.
class Audition {
 public:
  Audition(const AuditionRequest& request, std::vector<NamedRecord> patches, K1Session& session, Io io)
      : request_(request),
        patches_(std::move(patches)),
        session_(session),
        io_(io),
        store_(HistoryStore::ofUser()),
        slot_(request.slot),
        code_(formatLocation(request.slot)) {}

  int run() {
    // Done before the K1 is asked for anything, since no patch may be written without a place to
    // keep the slot's own sound.
    store_.makeFolder();
    channel_ = session_.channelToWrite();
    readSlot();
    std::unique_ptr<KeyInput> keys = io_.openKeys ? io_.openKeys() : openKeyInput();
    io_.notes() << kProgramName << ": " << code_ << "'s own sound " << nameOf(own()) << " is kept in history entry "
                << entry_.id << "; Enter or Right plays the next patch, Left the previous, k keeps it in " << code_
                << ", q or Esc puts " << code_ << "'s own sound back\n";
    Ending ending = Ending::putBack;
    try {
      play(0);
      ending = listen(*keys);
    } catch (const ToolError& error) {
      keys.reset();
      // Only a refusal with nothing played before it shows that the slot is untouched. After any
      // other failure, such as a write that went through but whose select failed, the slot may
      // hold a patch, so its own sound is written back. Neither call returns.
      if (!played_ && refused_) endUnplayed(error);
      putBackAfter(error);
    }
    keys.reset();
    if (ending == Ending::keep) return keep();
    // Comes before the messages below, which say that the sound is back; if it fails it throws,
    // and they are not reached.
    const int status = putBack();
    if (ending == Ending::interrupted) {
      throw Interrupted("interrupted; " + code_ + "'s own sound is back");
    }
    if (ending == Ending::closed) {
      io_.notes() << kProgramName << ": the keys ended before k or q; " << code_ << "'s own sound is back\n";
    }
    return status;
  }

 private:
  Bytes dumpOf(std::size_t patch) const { return oneDumpTo({false, slot_}, patches_[patch].data, channel_); }
  const Bytes& own() const { return ownRecord_; }

  // Reads the slot's own sound and keeps it: nothing is written before.
  void readSlot() {
    // The first patch's dump is addressed to the slot, and readPlaces takes from it which place to
    // read. The dump itself is not sent here.
    const Bytes first = dumpOf(0);
    const ImageRead read = readPlaces(session_, channel_, {first}, "audition", session_.stop());
    if (read.problem == Problem::stopped)
      throw Interrupted("interrupted while reading " + code_ + "; nothing was written");
    if (read.problem != Problem::none) {
      throw ToolError("could not read what " + code_ + " holds, to keep it before playing patches there: " +
                      imageReadProblem(read) + "; nothing was written");
    }
    ownRecord_ = *recordFor(read.dumps, {false, slot_});
    entry_.command = "audition";
    entry_.channel = channel_;
    entry_.state = HistoryEntry::State::auditioning;
    entry_.before = read.dumps;
    // Starting with the first dump means `after` is not empty, which the back() in play needs.
    entry_.after = {first};
    store_.add(entry_);
  }

  // Writes patch `index` into the slot and selects it, once the history
  // entry holds it.
  void play(std::size_t index) {
    const Bytes dump = dumpOf(index);
    // play(0) finds its dump already there and skips the update. Stepping to patch 2 and back to 1
    // leaves three dumps, as only the last one is compared. The store is updated before the write,
    // so a write that is cut off is still on record.
    if (entry_.after.back() != dump) {
      entry_.after.push_back(dump);
      store_.update(entry_);
    }
    const NamedRecord& patch = patches_[index];
    const std::string label =
        patch.label + (patch.patch == 0 ? " " + nameOf(patch.data) : std::string()) + " in " + code_;
    const WritePlan plan = slotPlan(dump, label, "");
    WriteOptions bare;
    bare.history = false;
    bare.verify = false;
    bare.pace = request_.writes.pace;
    const WriteOutcome outcome = runWrites(session_, channel_, plan, bare);
    if (outcome.run.problem != Problem::none || outcome.selectFailed) {
      // The K1 said no: it wrote nothing.
      refused_ = isRefusal(outcome.run.problem);
      // Throws, saying why the write stopped.
      std::ostringstream ignored;
      // The report's lines go to a stream nobody reads; only the error it throws is wanted.
      reportWrites(Io{ignored, ignored}, channel_, plan, outcome);
    }
    // Reached only after a write that went through, so a failed step leaves current_ at the patch
    // before it.
    played_ = true;
    current_ = index;
    io_.prose() << index + 1 << "/" << patches_.size() << "  " << label << "\n" << std::flush;
  }

  Ending listen(KeyInput& keys) {
    for (;;) {
      const TypedKey typed = keys.next();
      if (typed.kind == TypedKey::Kind::closed) return Ending::closed;
      // Ctrl-C may arrive as a stop request or as the typed byte 3; both end the audition the same
      // way.
      if (typed.kind == TypedKey::Kind::stopRequested || typed.key == "\x03") return Ending::interrupted;
      const Bytes& key = typed.key;
      if (key == "k" || key == "K") return Ending::keep;
      if (key == "q" || key == "Q" || key == keyEsc) return Ending::putBack;
      if (key == keyEnter || key == keyRight) {
        // The list does not wrap: with 3 patches and current_ at 2, the key writes nothing and
        // prints a note.
        if (current_ + 1 < patches_.size()) {
          play(current_ + 1);
        } else {
          io_.notes() << kProgramName << ": that was the last patch; k keeps it, q puts " << code_
                      << "'s own sound back\n";
        }
      } else if (key == keyLeft) {
        if (current_ > 0) {
          play(current_ - 1);
        } else {
          io_.notes() << kProgramName << ": that was the first patch\n";
        }
      }
    }
  }

  int keep() {
    // Nothing is sent to the K1: the slot already holds patches_[current_] from the last play, so
    // only the entry's state changes.
    entry_.state = HistoryEntry::State::kept;
    store_.update(entry_);
    const NamedRecord& patch = patches_[current_];
    io_.done() << kProgramName << ": kept " << patch.label << (patch.patch == 0 ? " " + nameOf(patch.data) : "")
               << " in " << code_ << "; 'vorquill-library undo " << entry_.id << "' puts back its own sound "
               << nameOf(own()) << "\n";
    return 0;
  }

  // Writes the slot's own sound back, read back unless --no-verify, and
  // ends the entry. Throws ToolError when it could not.
  int putBack() {
    // Sends the dump as it was read from the K1, which the entry has held since before the first
    // write.
    const WritePlan plan = slotPlan(entry_.before.front(), code_ + "'s own sound " + nameOf(own()),
                                    "put back " + code_ + "'s own sound " + nameOf(own()));
    WriteOptions options = request_.writes;
    options.history = false;
    // A second request to stop must not break off the write that restores the slot.
    options.stoppable = false;
    const WriteOutcome outcome = runWrites(session_, channel_, plan, options);
    // A failed select does not count against it, since the sound itself is back in the slot. In
    // the other cases the stored entry stays `auditioning`, and the error below names the undo for
    // it.
    const bool back = outcome.run.problem == Problem::none && outcome.notVerified.empty();
    if (back) {
      entry_.state = HistoryEntry::State::putBack;
      store_.update(entry_);
    }
    try {
      return reportWrites(io_, channel_, plan, outcome);
    } catch (const ToolError& error) {
      throw ToolError(std::string(error.what()) + "\n" + kProgramName + ": history entry " + std::to_string(entry_.id) +
                      " keeps " + code_ + "'s own sound; 'vorquill-library undo " + std::to_string(entry_.id) +
                      "' puts it back");
    }
  }

  // The K1 refused the first patch: the slot holds its own sound still, and
  // the entry that kept it has nothing to put back.
  [[noreturn]] void endUnplayed(const ToolError& error) {
    const std::string said = std::string(error.what()) + "\n" + kProgramName +
                             ": the K1 refused the first patch: " + code_ + " still holds its own sound " +
                             nameOf(own()) + ", and nothing needs putting back";
    const std::string entry = "history entry " + std::to_string(entry_.id);
    try {
      // An entry left here would offer an undo for a slot that did not change. If the removal
      // fails, the refusal is still told first.
      store_.remove(entry_.id);
    } catch (const ToolError& failed) {
      throw ToolError(said + "\n" + kProgramName + ": " + entry +
                      ", which kept it, could not be removed: " + failed.what());
    }
    throw ToolError(said + "; " + entry + ", which kept it, is removed");
  }

  // An error came while a patch was played: the slot is put back, then
  // the error is said with what became of the slot.
  [[noreturn]] void putBackAfter(const ToolError& error) {
    // The first error stays at the head of the message whether or not this works. The returned
    // status is dropped, because an error is thrown either way.
    try {
      putBack();
    } catch (const ToolError& failed) {
      throw ToolError(std::string(error.what()) + "\n" + kProgramName + ": " + failed.what());
    }
    throw ToolError(std::string(error.what()) + "\n" + kProgramName + ": " + code_ + "'s own sound is back");
  }

  // A reference: the request must outlive the audition, as the local in auditionCommand does.
  const AuditionRequest& request_;
  // Not empty, as singlesNamed throws when no single is left; reading the slot and the first play
  // both use patch 0.
  std::vector<NamedRecord> patches_;
  K1Session& session_;
  Io io_;
  HistoryStore store_;
  int slot_;
  std::string code_;
  int channel_ = 1;
  // `before` holds the slot's own dump and `after` the dumps meant for it, in order; changes here
  // reach the history only through store_.
  HistoryEntry entry_;
  Bytes ownRecord_;
  std::size_t current_ = 0;
  bool played_ = false;   // a patch was written into the slot
  bool refused_ = false;  // the K1 refused the last write
};

}  // namespace

int auditionCommand(Invocation& call) {
  Io io = call.io;
  AuditionRequest request = parseAudition(call);
  std::vector<NamedRecord> patches = singlesNamed(request, io);
  // Has to come before call.session(), so that the session opens with the device and channel the
  // reader found.
  call.k1 = request.k1;
  K1Session& session = call.session();
  session.link().setPace(request.writes.pace);
  Audition audition(request, std::move(patches), session, io);
  return audition.run();
}

}  // namespace vorquill::tool
