#include "k1/memory_transfer.h"

#include <algorithm>

#include "k1/location.h"
#include "k1/program_change.h"
#include "midi/midi_status.h"

namespace vorquill {
namespace {

using sysex::Kind;

constexpr int kChannels = 16;

// What is wrong with a block received for `bank`; "" when nothing is.
std::string blockFault(const Answer& answer, Bank bank) {
  const Bytes& message = answer.message;
  const std::size_t expected = sysex::blockLength(bank.bank);
  if (!sysex::isWhole(message, answer.header)) {
    return "the block has " + std::to_string(message.size()) + " bytes instead of " + std::to_string(expected);
  }
  const auto records = sysex::dumpRecords(message, answer.header);
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].checksumOk()) continue;
    const bool single = bank.bank != sysex::kMultiBank;
    return "the checksum of record " + std::to_string(i + 1) + " (" +
           (single ? formatLocation(records[i].location()) : "multi " + std::to_string(i + 1)) + ") does not match";
  }
  return "";
}

bool isDump(Kind kind) {
  return kind == Kind::oneSingleDump || kind == Kind::oneMultiDump || kind == Kind::singleBlockDump ||
         kind == Kind::multiBlockDump;
}

// "the single IA2", "the multi EMA3", "the singles iA1-iD8".
std::string dumpWhat(const sysex::Header& header) {
  switch (header.kind) {
    case Kind::oneSingleDump:
      return "the single " + std::string(formatLocation(header.memory * sysex::kSinglesPerMemory + header.number));
    case Kind::oneMultiDump:
      return "the multi " + std::string(formatMultiLocation(header.memory * sysex::kRecordsPerBlock + header.number -
                                                            sysex::kFirstMulti));
    default: return "the " + bankName({header.memory, header.number});
  }
}

Kind blockKind(Bank bank) { return bank.bank == sysex::kMultiBank ? Kind::multiBlockDump : Kind::singleBlockDump; }

bool isRefusalCode(Problem problem) {
  return problem == Problem::writeError || problem == Problem::writeProtected || problem == Problem::noCard;
}

Awaited writeAnswerOn(int midiChannel) {
  return [midiChannel](const sysex::Header& header) {
    return header.kind == Kind::writeAnswer && header.midiChannel == midiChannel;
  };
}

// Why a write's answer stops a run: none for write complete.
Problem problemOfWriteAnswer(const Answer& answer) {
  switch (answer.reception) {
    case Reception::received: return problemOfAnswer(answer.header.number);
    case Reception::interfaceTimedOut: return Problem::interfaceTimedOut;
    case Reception::cutOff: return Problem::cutOff;
    case Reception::noAnswer: break;
  }
  return Problem::noAnswer;
}

// The K1's answer to one write, and another that came for it.
struct WriteAnswer {
  Problem problem = Problem::none;
  int code = 0;       // of the answer taken, when one came
  int otherCode = 0;  // of one that differs from it, with answersDisagree
};

// Sends a dump and takes its write answer. One that this link had not
// heard before is the K1's own. One it had may be that answer heard again,
// having come after the dump crossed the wire: the link listens on
// (kRepeatWatch) for the K1's own. A refusal that comes then, not heard
// before, is the K1's answer; any other answer that differs makes the
// outcome not known.
WriteAnswer writeAndWatch(K1Link& link, int midiChannel, const Bytes& message, const ByteCount& sent) {
  const Awaited awaited = writeAnswerOn(midiChannel);
  const Answer answer = link.exchange(message, awaited, kAnswerBound, sent);
  WriteAnswer result{problemOfWriteAnswer(answer), 0, 0};
  if (answer.reception != Reception::received) return result;
  result.code = answer.header.number;
  if (!answer.heardBefore) return result;
  const auto watch =
      std::max(kRepeatWatch, 2 * link.longestReaction()) + static_cast<long>(sysex::kAnswerLength) * midi::kByteTime;
  for (const Answer& other : link.listen(awaited, answer.began + watch)) {
    if (other.message == answer.message) continue;  // heard once more
    const Problem problem = problemOfAnswer(other.header.number);
    if (!other.heardBefore && isRefusalCode(problem)) {
      result = {problem, other.header.number, 0};
    } else {
      result.problem = Problem::answersDisagree;
      result.otherCode = other.header.number;
    }
    break;
  }
  return result;
}

// The dump a request asks for.
struct DumpWanted {
  Kind kind;
  int memory;
  int number;  // pp, or kk of a block
};

struct DumpRead {
  Bytes message;
  Problem problem = Problem::none;
  int attempts = 0;
  std::string detail;
};

// Sends `request` and takes the dump it asks for on `midiChannel`, or the
// K1's "no card" instead. A dump that `fault` finds wrong, that stops
// coming, or that is another than the one asked for, is asked for again,
// `retries` times at most.
// `what` names the dump in the details: "block", "dump".
DumpRead readDump(K1Link& link, int midiChannel, const Bytes& request, const DumpWanted& wanted, const char* what,
                  int retries, const ByteCount& received, const StopRequested& stop,
                  const std::function<std::string(const Answer&)>& fault) {
  DumpRead result;
  // Any dump of the K1 on that channel: one for another location is what
  // came back, and is said so. Of the write answers only "no card" to a
  // request for the card: the K1 answers a request with no other, so any
  // other is a write's answer heard again, and passed over.
  const Awaited awaited = [&](const sysex::Header& header) {
    if (header.midiChannel != midiChannel) return false;
    if (header.kind == Kind::writeAnswer) return wanted.memory == sysex::kCard && header.number == sysex::kNoCard;
    return isDump(header.kind);
  };
  for (int attempt = 1; attempt <= retries + 1; ++attempt) {
    if (stop && stop()) {
      result.problem = Problem::stopped;
      return result;
    }
    result.attempts = attempt;
    const Answer answer = link.exchange(request, awaited, kAnswerBound, nullptr, received);
    switch (answer.reception) {
      case Reception::interfaceTimedOut: result.problem = Problem::interfaceTimedOut; return result;
      case Reception::noAnswer: result.problem = Problem::noAnswer; return result;
      case Reception::cutOff:
        result.problem = Problem::cutOff;
        result.detail = std::string("the ") + what + " stopped coming";
        continue;
      case Reception::received: break;
    }
    if (answer.header.kind == Kind::writeAnswer) {
      result.problem = Problem::noCard;
      return result;
    }
    if (answer.header.kind != wanted.kind || answer.header.memory != wanted.memory ||
        answer.header.number != wanted.number) {
      result.problem = Problem::wrongDump;
      result.detail = "it sent " + dumpWhat(answer.header);
      continue;
    }
    result.detail = fault(answer);
    if (!result.detail.empty()) {
      result.problem = sysex::isWhole(answer.message, answer.header) ? Problem::badChecksum : Problem::cutOff;
      continue;
    }
    result.message = answer.message;
    result.problem = Problem::none;
    return result;
  }
  return result;
}

}  // namespace

FoundK1 findK1(K1Link& link, const StopRequested& stop, int onlyChannel) {
  FoundK1 found;
  std::vector<int> asked;
  for (int channel = 1; channel <= kChannels; ++channel) {
    if (onlyChannel == 0 || channel == onlyChannel) asked.push_back(channel);
  }
  const auto wasAsked = [&](int channel) { return std::find(asked.begin(), asked.end(), channel) != asked.end(); };
  const Awaited machineId = [&](const sysex::Header& header) {
    return header.kind == Kind::machineIdAnswer && header.machine == sysex::kK1Machine &&
           wasAsked(header.midiChannel) &&
           std::find(found.channels.begin(), found.channels.end(), header.midiChannel) == found.channels.end();
  };

  // All requests first: a K1 answers only on its own channel, and the
  // answers are taken as they come, those to the first requests while the
  // last still go out.
  Clock& clock = link.clock();
  const auto start = clock.now();
  std::size_t sent = 0;
  // What began before the first request can have crossed the wire answers
  // none of them.
  Clock::TimePoint firstLeft{};
  for (const int channel : asked) {
    if (stop && stop()) {
      found.stopped = true;
      return found;
    }
    const Bytes request = sysex::machineIdRequest(channel);
    if (!link.sendKeepingInput(request)) {
      found.interfaceTimedOut = true;
      return found;
    }
    sent += request.size();
    if (firstLeft == Clock::TimePoint{})
      firstLeft = std::max(clock.now(), start + static_cast<long>(sent) * midi::kByteTime);
  }
  // A driver may take the bytes faster than they can leave.
  const auto lastLeft = std::max(clock.now(), start + static_cast<long>(sent) * midi::kByteTime);
  const auto until = lastLeft + kMachineIdWait;
  while (found.channels.size() < asked.size()) {
    const Answer answer = link.await(machineId, until, firstLeft);
    if (answer.reception == Reception::interfaceTimedOut) {
      found.interfaceTimedOut = true;
      break;
    }
    if (answer.reception == Reception::received) {
      found.channels.push_back(answer.header.midiChannel);
    } else if (answer.reception == Reception::noAnswer || clock.now() >= until) {
      break;  // a cut-off answer leaves the others their time
    }
    if (stop && stop()) {
      found.stopped = true;
      break;
    }
  }
  std::sort(found.channels.begin(), found.channels.end());
  return found;
}

std::vector<Bank> backupBanks(bool card) {
  std::vector<Bank> banks;
  for (const int memory : {sysex::kInternal, sysex::kCard}) {
    if (memory == sysex::kCard && !card) break;
    for (const int bank : {sysex::kSinglesFirstBank, sysex::kSinglesSecondBank, sysex::kMultiBank}) {
      banks.push_back({memory, bank});
    }
  }
  return banks;
}

std::vector<Bank> singleBanks(bool card) {
  std::vector<Bank> banks = backupBanks(card);
  banks.erase(std::remove_if(banks.begin(), banks.end(), [](Bank b) { return b.bank == sysex::kMultiBank; }),
              banks.end());
  return banks;
}

std::string bankName(Bank bank) {
  if (bank.bank == sysex::kMultiBank) {
    return bank.memory == sysex::kCard ? "multis of the card" : "multis of the internal memory";
  }
  const int first = sysex::firstLocationOf(bank.memory, bank.bank);
  return "singles " + formatLocation(first) + "-" + formatLocation(first + sysex::kRecordsPerBlock - 1);
}

Problem problemOfAnswer(int code) {
  switch (code) {
    case sysex::kWriteComplete: return Problem::none;
    case sysex::kWriteError: return Problem::writeError;
    case sysex::kWriteProtected: return Problem::writeProtected;
    case sysex::kNoCard: return Problem::noCard;
    default: return Problem::noAnswer;
  }
}

BankRead readBanks(K1Link& link, int midiChannel, const std::vector<Bank>& banks, int retries,
                   const BankProgress& progress, const StopRequested& stop) {
  BankRead result;
  for (std::size_t i = 0; i < banks.size(); ++i) {
    const Bank bank = banks[i];
    const Kind wanted = blockKind(bank);
    const ByteCount received = [&](std::size_t bytes) {
      if (progress) progress(i, bytes);
    };
    result.failedBank = i;
    DumpRead read = readDump(link, midiChannel, sysex::blockDumpRequest(bank.memory, bank.bank, midiChannel),
                             {wanted, bank.memory, bank.bank}, "block", retries, received, stop,
                             [&](const Answer& answer) { return blockFault(answer, bank); });
    result.problem = read.problem;
    result.attempts = read.attempts;
    result.detail = std::move(read.detail);
    if (read.problem != Problem::none) return result;
    result.blocks.push_back(std::move(read.message));
  }
  result.attempts = 0;
  return result;
}

BlockAsReceived readBlockOnce(K1Link& link, int midiChannel, Bank bank, const StopRequested& stop) {
  // What is wrong with the block is kept aside, so that the block is kept too.
  std::string fault;
  DumpRead read =
      readDump(link, midiChannel, sysex::blockDumpRequest(bank.memory, bank.bank, midiChannel),
               {blockKind(bank), bank.memory, bank.bank}, "block", 0, nullptr, stop, [&](const Answer& answer) {
                 fault = blockFault(answer, bank);
                 return std::string();
               });
  BlockAsReceived result{std::move(read.message), read.problem, std::move(read.detail)};
  if (result.problem == Problem::none && !fault.empty()) {
    result.problem =
        sysex::isWhole(result.block, sysex::identify(result.block)) ? Problem::badChecksum : Problem::cutOff;
    result.detail = std::move(fault);
  }
  return result;
}

ProgramRead readProgram(K1Link& link, int midiChannel, int memory, int number, int retries, const StopRequested& stop) {
  const bool multi = number >= sysex::kFirstMulti;
  const DumpWanted wanted{multi ? Kind::oneMultiDump : Kind::oneSingleDump, memory, number};
  DumpRead read = readDump(link, midiChannel, sysex::oneDumpRequest(memory, number, midiChannel), wanted, "dump",
                           retries, nullptr, stop, [](const Answer& answer) -> std::string {
                             if (!sysex::isWhole(answer.message, answer.header)) {
                               return "the dump has " + std::to_string(answer.message.size()) + " bytes instead of " +
                                      std::to_string(answer.header.length);
                             }
                             const auto records = sysex::dumpRecords(answer.message, answer.header);
                             if (records.empty() || !records.front().checksumOk()) return "its checksum does not match";
                             return "";
                           });
  return {std::move(read.message), read.problem, read.attempts, std::move(read.detail)};
}

std::vector<PlannedDump> planSingleWrites(const std::vector<Bytes>& records, int firstLocation, int midiChannel) {
  std::vector<PlannedDump> plan;
  constexpr auto kBlock = static_cast<std::size_t>(sysex::kRecordsPerBlock);
  std::size_t i = 0;
  while (i < records.size()) {
    const int location = firstLocation + static_cast<int>(i);
    if (location % sysex::kRecordsPerBlock == 0 && records.size() - i >= kBlock) {
      const std::vector<Bytes> bank(records.begin() + static_cast<long>(i),
                                    records.begin() + static_cast<long>(i + kBlock));
      plan.push_back({sysex::blockDump(bank, sysex::memoryOf(location), sysex::numberOf(location), midiChannel), i,
                      sysex::kRecordsPerBlock, location});
      i += kBlock;
    } else {
      plan.push_back({sysex::oneSingleDump(records[i], location, midiChannel), i, 1, location});
      ++i;
    }
  }
  return plan;
}

std::vector<int> singleLocationsOf(const Bytes& message) {
  std::vector<int> locations;
  const sysex::Header header = sysex::identify(message);
  if (header.kind != Kind::oneSingleDump && header.kind != Kind::singleBlockDump) return locations;
  for (const auto& record : sysex::dumpRecords(message, header)) locations.push_back(record.location());
  return locations;
}

std::vector<int> multiNumbersOf(const Bytes& message) {
  std::vector<int> numbers;
  const sysex::Header header = sysex::identify(message);
  if (header.kind != Kind::oneMultiDump && header.kind != Kind::multiBlockDump) return numbers;
  for (const auto& record : sysex::dumpRecords(message, header)) numbers.push_back(record.number);
  return numbers;
}

bool moveAwayFrom(K1Link& link, int midiChannel, const std::vector<Bytes>& messages) {
  std::vector<int> locations;
  std::vector<int> multis;
  for (const Bytes& message : messages) {
    const auto singles = singleLocationsOf(message);
    locations.insert(locations.end(), singles.begin(), singles.end());
    const auto numbers = multiNumbersOf(message);
    multis.insert(multis.end(), numbers.begin(), numbers.end());
  }
  return link.send(programChanges::message(programChanges::awayFrom(locations, multis), midiChannel));
}

std::optional<int> firstSingleWritten(const std::vector<Bytes>& messages, std::size_t written) {
  for (std::size_t i = 0; i < written && i < messages.size(); ++i) {
    const auto locations = singleLocationsOf(messages[i]);
    if (!locations.empty()) return locations.front();
  }
  return std::nullopt;
}

WriteRun writeMessages(K1Link& link, int midiChannel, const std::vector<Bytes>& messages, const WriteProgress& progress,
                       const StopRequested& stop, std::optional<Clock::TimePoint> movedAwayAt) {
  WriteRun run;
  if (movedAwayAt) {
    const auto settled = *movedAwayAt + kAfterProgramChange;
    const auto now = link.clock().now();
    if (now < settled) link.clock().sleepFor(settled - now);
  }
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (stop && stop()) {
      run.problem = Problem::stopped;
      break;
    }
    if (progress) progress(i, 0);
    const ByteCount sent = [&](std::size_t bytes) {
      if (progress) progress(i, bytes);
    };
    const WriteAnswer answer = writeAndWatch(link, midiChannel, messages[i], sent);
    run.problem = answer.problem;
    run.answerCode = answer.code;
    run.otherCode = answer.otherCode;
    if (run.problem != Problem::none) break;
    ++run.written;
  }
  if (run.problem == Problem::none && progress) progress(messages.size(), 0);
  return run;
}

bool selectSingle(K1Link& link, int midiChannel, int location) {
  return link.send(programChanges::message(programChanges::singleProgram(location), midiChannel));
}

WriteRun writeDumps(K1Link& link, int midiChannel, const std::vector<Bytes>& messages, const WriteProgress& progress,
                    const StopRequested& stop) {
  std::optional<Clock::TimePoint> movedAwayAt;
  // Multis alone: what plays is not written.
  if (std::any_of(messages.begin(), messages.end(),
                  [](const Bytes& message) { return !singleLocationsOf(message).empty(); })) {
    if (!moveAwayFrom(link, midiChannel, messages)) {
      WriteRun run;
      run.problem = Problem::interfaceTimedOut;
      return run;
    }
    movedAwayAt = link.clock().now();
  }
  WriteRun run = writeMessages(link, midiChannel, messages, progress, stop, movedAwayAt);
  const std::optional<int> first = firstSingleWritten(messages, run.written);
  if (first && run.problem != Problem::interfaceTimedOut && !selectSingle(link, midiChannel, *first)) {
    run.problem = Problem::interfaceTimedOut;
  }
  return run;
}

Problem writeDump(K1Link& link, int midiChannel, const Bytes& message) {
  return writeAndWatch(link, midiChannel, message, nullptr).problem;
}

}  // namespace vorquill
