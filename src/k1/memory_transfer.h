#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "k1/exchange.h"

namespace vorquill {

// Asked between two messages: true ends the run there.
using StopRequested = std::function<bool()>;

// How long find takes answers after its last request has left the wire. A
// K1 answers at once (7 bytes, 2.2 ms on the wire); this leaves room for a
// slow interface. The 16 requests take 26 ms, all of find a third of a
// second.
constexpr Clock::Duration kMachineIdWait = std::chrono::milliseconds(300);

struct FoundK1 {
  std::vector<int> channels;  // where a K1 answered, 1-16 in order
  bool interfaceTimedOut = false;
  bool stopped = false;
};
// Sends the machine ID request on channels 1 to 16 one after another, or on
// `onlyChannel` alone when it is not 0, and takes the K1s' answers to them
// until kMachineIdWait after the last has left, or until every channel
// asked has answered; an answer on a channel not asked does not count.
// `stop` is asked before each request and after each answer.
FoundK1 findK1(K1Link& link, const StopRequested& stop = nullptr, int onlyChannel = 0);

// A block of a memory: kk 0x00 (I or E singles), 0x20 (i or e singles) or
// 0x40 (the multis).
struct Bank {
  int memory = sysex::kInternal;
  int bank = sysex::kSinglesFirstBank;
};
// The internal memory's I/E singles, i/e singles and multis, then with
// `card` the card's in the same order.
std::vector<Bank> backupBanks(bool card);
// The single banks only, in the same order.
std::vector<Bank> singleBanks(bool card);
// "singles IA1-ID8", "multis of the card", ...
std::string bankName(Bank bank);

// Why a run stopped.
enum class Problem {
  none,
  noAnswer,           // nothing came within the bound
  cutOff,             // the answer stopped coming, or was no whole message
  badChecksum,        // a record's checksum did not match
  wrongDump,          // the K1 sent another dump than the one asked for
  writeError,         // the K1 answered 0x41
  writeProtected,     // 0x42
  noCard,             // 0x43
  answersDisagree,    // two answers came for one write, and they differ
  interfaceTimedOut,  // the interface took no byte, or floods its input
  stopped,            // StopRequested said so
};

// What a write answer code stands for: none for write complete.
Problem problemOfAnswer(int code);

// A block as received, or where reading stopped.
struct BankRead {
  std::vector<Bytes> blocks;  // one per bank read, in order, exactly as received
  Problem problem = Problem::none;
  std::size_t failedBank = 0;  // the bank that could not be read
  int attempts = 0;            // requests sent for it
  std::string detail;          // what was wrong with its last answer
};
// Reports the bank being read and the bytes of its block so far.
using BankProgress = std::function<void(std::size_t bank, std::size_t bytes)>;
// Asks for each bank with a block dump request and checks the block it
// gets: its header, its length and every record's checksum. A bad or cut-off
// block, or another dump than the one asked for, is asked for again,
// `retries` times at most; no answer at all, or the K1's "no card", stops at
// once.
BankRead readBanks(K1Link& link, int midiChannel, const std::vector<Bank>& banks, int retries = 2,
                   const BankProgress& progress = nullptr, const StopRequested& stop = nullptr);

// One record asked for with a one-program dump request, as read.
struct ProgramRead {
  Bytes dump;  // the one-program dump exactly as received, when read
  Problem problem = Problem::none;
  int attempts = 0;    // requests sent
  std::string detail;  // what was wrong with the last answer
};
// Asks for single pp 0-63 or multi pp 64-95 of a memory and checks the
// dump that comes as readBanks checks a block: a bad or cut-off one is
// asked for again, `retries` times at most; no answer, or "no card", stops
// at once.
ProgramRead readProgram(K1Link& link, int midiChannel, int memory, int number, int retries = 2,
                        const StopRequested& stop = nullptr);

// One block asked for once and kept exactly as it came, whatever its
// checksums say: for a check of the link itself, which asking again would
// hide. When what came is not a right block, `problem` is badChecksum or
// cutOff and `detail` says what is wrong; `block` holds what came, as long
// as it ended with its F7.
struct BlockAsReceived {
  Bytes block;
  Problem problem = Problem::none;
  std::string detail;
};
BlockAsReceived readBlockOnce(K1Link& link, int midiChannel, Bank bank, const StopRequested& stop = nullptr);

// One dump of a plan: `count` records of the input from `firstRecord`
// (0-based) to the locations from `firstLocation`.
struct PlannedDump {
  Bytes message;
  std::size_t firstRecord = 0;
  int count = 1;
  int firstLocation = 0;
};
// Singles to consecutive locations from `firstLocation`, in location order:
// each whole bank (the 32 locations from IA1, iA1, EA1 or eA1) as one block
// dump, every other location as a one-program dump. The caller keeps the
// last location within eD8.
std::vector<PlannedDump> planSingleWrites(const std::vector<Bytes>& records, int firstLocation, int midiChannel);

// How long the K1 is given after the program change that moves it away
// before the first dump: a published K1 editor found it needs more than
// 100 ms after a program change. Once a run.
constexpr Clock::Duration kAfterProgramChange = std::chrono::milliseconds(150);

// A write answer taken for a dump may be a repeat of the answer to an
// earlier one (a merger or a MIDI thru box that sends a message twice)
// that came after the dump had crossed the wire: the K1's own answer then
// follows within its reaction time. So once a link has heard a write
// answer, it listens on after the one it takes, for twice the longest
// reaction it has seen and this at least, before anything else goes out:
// another answer heard then that differs makes the write's outcome not
// known.
constexpr Clock::Duration kRepeatWatch = std::chrono::milliseconds(50);

// How a run of writes went.
struct WriteRun {
  std::size_t written = 0;  // messages answered "write complete", from the first
  Problem problem = Problem::none;
  int answerCode = 0;  // the K1's answer to the message that stopped the run
  int otherCode = 0;   // with answersDisagree: the answer that came after it
};
// Reports the messages done and the bytes of the current one sent.
using WriteProgress = std::function<void(std::size_t done, std::size_t bytes)>;
// Writes whole K1 dumps (singles, multis, blocks) in order, each once the
// K1 has answered "write complete" to the one before (and kRepeatWatch has
// found no other answer); any other answer, or none, stops the run. Around them: a program change away from every
// location written (programChanges::awayFrom), so that none is the one
// playing while it is written, and kAfterProgramChange before the first
// dump; at the end, when a single was written, a program change that
// selects the first single location written, so its new sound is what
// plays.
WriteRun writeDumps(K1Link& link, int midiChannel, const std::vector<Bytes>& messages,
                    const WriteProgress& progress = nullptr, const StopRequested& stop = nullptr);

// writeDumps in its steps, for a run that does more between them (reads
// what the dumps write over, reads back what they wrote):
// The program change away from every location the messages write; false
// when the interface did not take it.
bool moveAwayFrom(K1Link& link, int midiChannel, const std::vector<Bytes>& messages);
// The messages, each once the K1 has answered "write complete" to the one
// before; with `movedAwayAt`, the first waits until kAfterProgramChange
// after it.
WriteRun writeMessages(K1Link& link, int midiChannel, const std::vector<Bytes>& messages,
                       const WriteProgress& progress = nullptr, const StopRequested& stop = nullptr,
                       std::optional<Clock::TimePoint> movedAwayAt = std::nullopt);
// The first single location the first `written` messages write.
std::optional<int> firstSingleWritten(const std::vector<Bytes>& messages, std::size_t written);
// The program change that selects single `location`; false when the
// interface did not take it.
bool selectSingle(K1Link& link, int midiChannel, int location);

// Writes one whole K1 dump with no program change around it and takes the
// K1's answer to it, watched as writeMessages watches it: Problem::none for
// write complete. For writing a location with the very bytes it holds,
// which changes nothing that plays.
Problem writeDump(K1Link& link, int midiChannel, const Bytes& message);

// The single locations (0-127) a dump writes, in order; none for multis.
std::vector<int> singleLocationsOf(const Bytes& message);
// The multi numbers (64-95) a dump writes, in order; none for singles.
std::vector<int> multiNumbersOf(const Bytes& message);

}  // namespace vorquill
