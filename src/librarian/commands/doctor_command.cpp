/*
 * Tests the way to a K1 step by step and prints a marked line for what it finds. The order
 * matters: the session comes first, then the channel, then one dump, and only after those a bank
 * read twice, the card and the optional write test. A step returns false when there is nothing to
 * go on with, not whenever it failed, so a damaged dump does not end the run. The failures counted
 * by say() alone decide the exit status, and a stop request leaves as Interrupted, without the
 * summary.
 */
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/escaped_text.h"
#include "k1/location.h"
#include "k1/single_record.h"
#include "k1/sysex.h"
#include "librarian/base/terminal_text.h"
#include "librarian/base/tool_error.h"
#include "librarian/commands/commands.h"
#include "librarian/session/k1_session.h"
#include "librarian/session/problem_texts.h"
#include "midi/midi_status.h"

namespace vorquill::tool {

namespace {

constexpr int kFirstInternal = 0;                     // IA1
constexpr int kFirstCard = sysex::kSinglesPerMemory;  // EA1
const Bank kCheckedBank{sysex::kInternal, sysex::kSinglesFirstBank};

const char* const kCleanLinkAdvice =
    "the cable or the MIDI interface loses or changes bytes: try another cable or interface; an interface that "
    "loses bytes of long messages may take writes that go slower, in small pieces with pauses between them "
    "(--pace 30 on the commands that write)";

// How many bytes of `a` and `b` differ, a byte missing from the shorter
// counted as one.
std::size_t differingBytes(const Bytes& a, const Bytes& b) {
  // For "ABCD" and "AXC" the common length is 3, the missing byte starts the count at 1, and B
  // against X makes it 2. Two empty dumps give 0.
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t count = std::max(a.size(), b.size()) - common;
  for (std::size_t i = 0; i < common; ++i) count += a[i] != b[i] ? 1 : 0;
  return count;
}

std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string memoryName(int memory) { return memory == sysex::kCard ? "the card" : "the internal memory"; }

// The single of a one-program dump, as the K1 names it: "IA1 'Grand 1   '".
std::string singleLabel(int location, const Bytes& dump) {
  // A dump in which no record is found gives the location code alone, since front() needs at least
  // one record.
  const auto records = sysex::dumpRecords(dump, sysex::identify(dump));
  const std::string name = records.empty() ? "" : " '" + glyphsAsUtf8(singleName(Bytes(records.front().data))) + "'";
  return formatLocation(location) + name;
}

// Why a request got no dump, in the K1's terms: "K1 not responding; check ...".
std::string readProblem(const ProgramRead& read, int memory) {
  std::string text = problemText(read.problem);
  if (!read.detail.empty()) text += " (" + read.detail + ")";
  // Bytes damaged or lost on the way get the cable advice; for other problems the advice depends
  // on the memory asked for.
  const std::string check = read.problem == Problem::badChecksum || read.problem == Problem::cutOff
                                ? std::string(kCleanLinkAdvice)
                                : whatToCheck(read.problem, memory);
  return check.empty() ? text : text + "; " + check;
}

class Doctor {
 public:
  Doctor(K1Options k1, bool writeTest, Io io) : k1_(std::move(k1)), writeTest_(writeTest), io_(io) {}

  int run() {
    // The && chain keeps the order: openLink() fills session_, which the later steps use
    // unchecked, and findChannel() sets channel_. A step that returns false has already reported a
    // failure, so a run cut short cannot end with "every check passed".
    if (openLink() && findChannel() && exclusiveBothWays() && cleanLink()) {
      card();
      if (!writeTest_) {
        say(Mark::notChecked, "memory protect: --write-test writes IA1 back with the sound it holds, to find out");
      } else {
        writeBack(kFirstInternal);
        // The card is written only if card() has read a single from it in this run.
        if (cardIn_) writeBack(kFirstCard);
      }
    }
    // Notes and checks not made do not count as failures, so a run without --write-test or without
    // a card can still pass and return 0.
    io_.prose() << (failed_ == 0 ? std::string("every check passed") : counted(failed_, "check", "checks") + " failed")
                << "\n";
    return failed_ == 0 ? 0 : kExitProblems;
  }

 private:
  enum class Mark { ok, failed, note, notChecked };

  void say(Mark mark, const std::string& text) {
    // Indexed by the value of Mark, so the texts must stay in the order of the enumerators.
    static const char* const marks[] = {"ok", "FAILED", "note", "not checked"};
    io_.prose() << marks[static_cast<int>(mark)] << ": " << text << "\n";
    if (mark == Mark::failed) ++failed_;
  }
  void stopIfAsked() {
    // stop() returns something callable, and the second pair of brackets asks it. session_ must be
    // filled by then.
    if (session_->stop()()) throw Interrupted("interrupted");
  }
  // What cannot be checked once the K1 gives no answer.
  void restNotChecked() { say(Mark::notChecked, "the rest, which needs a K1 that answers"); }

  bool openLink() {
    try {
      session_.emplace(k1_, io_);
    } catch (const Interrupted&) {
      throw;
    } catch (const ToolError& error) {
      // A device that does not open is a finding of this command, so the error becomes a failed
      // line and the run still reaches its summary.
      say(Mark::failed, error.what());
      say(Mark::notChecked, "the rest, which needs the MIDI device");
      return false;
    }
    say(Mark::ok, "the MIDI device " + escapedText(session_->device()) + " opens and takes bytes");
    return true;
  }

  bool findChannel() {
    const std::optional<int> given = k1_.channel;
    FoundK1 found = findK1(session_->link(), session_->stop(), given.value_or(0));
    // A given channel is tried alone first, and the others are searched only when it stays silent.
    // With 3 given and K1s on 1 and 5, the first search finds nothing and the second finds both. A
    // stop or a silent interface skips the second search, which could tell nothing about channels.
    if (given && found.channels.empty() && !found.stopped && !found.interfaceTimedOut) {
      found = findK1(session_->link(), session_->stop());
    }
    if (found.stopped) throw Interrupted("interrupted while looking for the K1");
    if (found.interfaceTimedOut) {
      say(Mark::failed, interfaceSilentWhileLooking() + "; " + whatToCheck(Problem::interfaceTimedOut));
      restNotChecked();
      return false;
    }
    if (found.channels.empty()) {
      say(Mark::failed, (given ? "no K1 answered on channel " + std::to_string(*given) + ", nor on any other channel"
                               : std::string("no K1 answered on MIDI channels 1 to 16")) +
                            "; " + kWhatToCheck);
      restNotChecked();
      return false;
    }
    const bool onGiven =
        given && std::find(found.channels.begin(), found.channels.end(), *given) != found.channels.end();
    // The given channel wins if a K1 answered there; otherwise the first one found is used, which
    // is 1 in the example above. front() is valid because an empty list has returned already.
    channel_ = onGiven ? *given : found.channels.front();
    // A wrong channel counts as a failure, yet the method returns true: a K1 does answer, so the
    // remaining checks are made on its real channel.
    if (given && !onGiven) {
      say(Mark::failed, wrongChannel(*given, found.channels) + "; the checks below are of the K1 on channel " +
                            std::to_string(channel_));
    } else if (found.channels.size() > 1 && !given) {
      say(Mark::ok, "K1s answer on MIDI channels " + channelList(found.channels) +
                        "; the checks below are of the one on channel " + std::to_string(channel_) +
                        " (--channel C checks another)");
    } else {
      say(Mark::ok, "a K1 answers on MIDI channel " + std::to_string(channel_));
    }
    return true;
  }

  ProgramRead readSingle(int location) {
    stopIfAsked();
    // The stop is asked for before the request and looked for again in its result, so callers
    // never have to handle Problem::stopped.
    ProgramRead read = readProgram(session_->link(), channel_, sysex::memoryOf(location), sysex::numberOf(location), 0,
                                   session_->stop());
    if (read.problem == Problem::stopped) throw Interrupted("interrupted");
    return read;
  }

  // The one-program request, and the K1's answer time from it.
  bool exclusiveBothWays() {
    // The clock runs around the whole exchange, request and dump included; the time of the bytes
    // themselves is taken off further down.
    const auto start = session_->clock().now();
    const ProgramRead read = readSingle(kFirstInternal);
    const auto took = session_->clock().now() - start;
    if (read.problem != Problem::none) {
      say(Mark::failed, "the one-program request for IA1 got no right dump: " + readProblem(read, sysex::kInternal));
      // Damaged data still proves that the K1 answers, so the run goes on to cleanLink(), which
      // looks closer at the link. Only silence from the K1 or the interface ends it here.
      const bool answered = read.problem != Problem::noAnswer && read.problem != Problem::interfaceTimedOut;
      if (!answered) restNotChecked();
      return answered;
    }
    say(Mark::ok, singleLabel(kFirstInternal, read.dump) +
                      " came back with a right checksum: the K1's MIDI exclusive receive and send work");
    // The bytes' own time on the wire is not the K1's.
    const auto wire = static_cast<long>(sysex::kRequestLength + read.dump.size()) * midi::kByteTime;
    // If the exchange took 55 ms and its bytes need 40 ms, the K1's share is 15 ms. A measured
    // time below the computed one would give a negative share, hence the floor of zero. The cast
    // to milliseconds drops any fraction.
    const auto answer = std::max(Clock::Duration::zero(), took - wire);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(answer).count();
    say(Mark::ok, "the K1 answers " + std::to_string(ms) + " ms after a request has reached it");
    return true;
  }

  bool cleanLink() {
    const std::string bank = bankName(kCheckedBank);
    std::vector<BlockAsReceived> reads;
    for (int i = 0; i < 2; ++i) {
      stopIfAsked();
      reads.push_back(readBlockOnce(session_->link(), channel_, kCheckedBank, session_->stop()));
      const Problem problem = reads.back().problem;
      if (problem == Problem::stopped) throw Interrupted("interrupted");
      // These three problems leave nothing to compare and end the run. Others, such as a bad
      // checksum, are kept in reads, because damage is what this check looks for.
      if (problem == Problem::noAnswer || problem == Problem::interfaceTimedOut || problem == Problem::noCard) {
        say(Mark::failed,
            "the K1 did not send the " + bank + ": " + problemText(problem) + "; " + whatToCheck(problem));
        restNotChecked();
        return false;
      }
    }
    // Two reads damaged alike give 0 here, and so do two empty ones. That is why a pass also needs
    // `faults` to be empty, and why the text below asks about missing blocks before it looks at
    // this count.
    const std::size_t differing = differingBytes(reads[0].block, reads[1].block);
    std::string faults;
    for (std::size_t i = 0; i < reads.size(); ++i) {
      if (reads[i].problem == Problem::none) continue;
      faults += std::string("; ") + (i == 0 ? "the first time " : "the second time ") +
                (reads[i].detail.empty() ? problemText(reads[i].problem) : reads[i].detail);
    }
    if (differing == 0 && faults.empty()) {
      say(Mark::ok, "the " + bank + ", read twice, came back the same " + std::to_string(reads[0].block.size()) +
                        " bytes with right checksums: the cable and the interface are clean");
      return true;
    }
    // A block that stopped coming has no bytes to compare.
    const bool bothCame = !reads[0].block.empty() && !reads[1].block.empty();
    const std::string how = !bothCame        ? "did not come whole both times"
                            : differing == 0 ? "came back the same, but damaged"
                                             : "differ in " + counted(differing, "byte", "bytes");
    say(Mark::failed, "the " + bank + ", read twice, " + how + faults + "; " + kCleanLinkAdvice);
    // The K1 did answer, so a faulty link is reported but does not keep the card check or the
    // write test from running.
    return true;
  }

  void card() {
    const ProgramRead read = readSingle(kFirstCard);
    // A missing card is a note and not a failure, whether the K1 says so or stays silent. Only the
    // default case, an answer that is no right dump or some other problem, counts against the
    // link.
    switch (read.problem) {
      case Problem::none:
        cardIn_ = true;
        say(Mark::ok, "a card is in the K1: " + singleLabel(kFirstCard, read.dump) + " came back");
        return;
      case Problem::noCard:
        say(Mark::note, "no card in the K1: it answered \"" + problemText(read.problem) +
                            "\" for EA1; EA1 to eD8 can be neither read nor written until one is in its card slot");
        return;
      case Problem::noAnswer:
        say(Mark::note, "no card in the K1, it seems: it did not answer for EA1, as a K1 without a card may not; " +
                            whatToCheck(Problem::noCard) + " to use EA1 to eD8");
        return;
      default: say(Mark::failed, "the request for EA1 got no right dump: " + readProblem(read, sysex::kCard));
    }
  }

  // Writes `location` with the dump just read from it, then reads it again.
  void writeBack(int location) {
    const int memory = sysex::memoryOf(location);
    const std::string code = formatLocation(location);
    // This dump is both what gets written and what the result is compared with. If it cannot be
    // read whole, nothing is written.
    const ProgramRead before = readSingle(location);
    if (before.problem != Problem::none) {
      say(Mark::failed, "memory protect of " + memoryName(memory) + " not known: " + code +
                            " could not be read to be written back: " + readProblem(before, memory));
      return;
    }
    stopIfAsked();
    const Problem written = writeDump(session_->link(), channel_, before.dump);
    if (written != Problem::none) {
      const std::string check = whatToCheck(written, memory);
      std::string text = problemText(written);
      // The text depends on what is known of the memory afterwards. A refusal for protection or a
      // missing card means that the old sound is still there; after an unexpected problem, such as
      // no answer, the write may or may not have happened.
      if (written == Problem::writeProtected || written == Problem::noCard) {
        text += ": the K1 did not write " + code + ", which keeps its sound";
      } else if (written == Problem::writeError) {
        text += ": the K1 did not take " + code + "'s own sound, sent back as it came; " + kCleanLinkAdvice;
      } else {
        text += " after " + code + " was sent back with its own sound; whether the K1 wrote it is not known";
      }
      say(Mark::failed, text + (check.empty() ? "" : "; " + check));
      return;
    }
    const ProgramRead after = readSingle(location);
    if (after.problem != Problem::none) {
      say(Mark::failed,
          code + " was written with its own sound, but could not be read back: " + readProblem(after, memory));
      return;
    }
    // The K1's acceptance of the write is not taken as proof; the second dump has to match the
    // first byte for byte before memory protect is reported as off.
    const std::size_t differing = differingBytes(before.dump, after.dump);
    if (differing != 0) {
      say(Mark::failed, code + " was written with its own sound, and now holds another: " +
                            counted(differing, "byte differs", "bytes differ") + "; " + kCleanLinkAdvice);
      return;
    }
    say(Mark::ok, code + " was written with the sound it held and reads back the same: memory protect is off for " +
                      memoryName(memory));
  }

  K1Options k1_;
  bool writeTest_;
  Io io_;
  // Empty until openLink() succeeds, because opening can fail and that failure has to be reported
  // from inside the run.
  std::optional<K1Session> session_;
  int channel_ = 1;
  bool cardIn_ = false;
  // Raised only in say(), so a failure has to be reported through Mark::failed to affect the
  // summary and the exit status.
  int failed_ = 0;
};

}  // namespace

int doctorCommand(Invocation& call) { return Doctor(call.k1, call.parsed.has("write-test"), call.io).run(); }

}  // namespace vorquill::tool
