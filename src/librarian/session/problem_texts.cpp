/*
 * Turns the outcome of a read, a write or a channel search into the words a user sees.
 * problemText() says what happened and whatToCheck() what to do about it; the longer reports are
 * put together from these two. The functions return text and leave printing or throwing to their
 * callers. Where the K1 is silent, the advice depends on whether it has answered something else:
 * if so, the card is suspected rather than the cable.
 */
#include "librarian/session/problem_texts.h"

#include "k1/answer_texts.h"
#include "k1/sysex.h"
#include "librarian/base/command_io.h"

namespace vorquill::tool {

// The K1's settings by the names its display gives them.
const char* const kWhatToCheck =
    "check that the K1's MIDI OUT is connected to the interface's MIDI IN, and that the K1 has MIDI exclusive "
    "receive on (RCV EXCL, among its MIDI settings)";

// For use where the K1 is known to be there, since advice about cables would then mislead.
const char* const kCardQuestion = "is there a card in the K1? One without a card may not answer for it at all";

// `memory` matters for a write-protected K1 alone, where the card and the internal memory have
// separate settings. The result can be empty, so a caller that puts "; " before it must first pick
// a problem that has advice.
std::string whatToCheck(Problem problem, int memory) {
  switch (problem) {
    case Problem::interfaceTimedOut: return "check that the MIDI interface is plugged in and works";
    case Problem::writeProtected:
      return memory == sysex::kCard
                 ? "turn CARD PROTECT off among the K1's SYSTEM settings to write the card"
                 : "turn INT PROTECT off among the K1's SYSTEM settings to write its internal memory";
    case Problem::noCard: return "check that a card is in the K1's card slot";
    case Problem::wrongDump:
    case Problem::answersDisagree:
      return "check that nothing between the K1 and the interface (a merger, a MIDI thru box) repeats or mixes "
             "messages";
    case Problem::writeError:
    case Problem::none:
    case Problem::stopped: return "";
    // These three share the general advice about the connection and exclusive receive.
    case Problem::noAnswer:
    case Problem::cutOff:
    case Problem::badChecksum: break;
  }
  return kWhatToCheck;
}

// Gives an empty string for Problem::none. The switch has no default, so that a compiler which
// warns about unhandled enumerators can point out a new Problem lacking its text.
std::string problemText(Problem problem) {
  switch (problem) {
    case Problem::none: break;
    case Problem::noAnswer: return answerText::kNotResponding;
    case Problem::cutOff: return "the K1's answer broke off";
    case Problem::badChecksum: return "a record's checksum does not match";
    case Problem::wrongDump: return "the K1 answered with another dump";
    case Problem::writeError: return answerText::kWriteError;
    case Problem::writeProtected: return answerText::kMemoryProtect;
    case Problem::noCard: return answerText::kNoCard;
    case Problem::answersDisagree: return "two different answers came for one write";
    case Problem::interfaceTimedOut: return answerText::kInterfaceNotResponding;
    case Problem::stopped: return "interrupted";
  }
  return "";
}

std::string interfaceSilentWhileLooking() {
  return std::string(answerText::kInterfaceNotResponding) + " while looking for the K1";
}

std::string readProblemText(Problem problem, const std::string& detail) {
  if (detail.empty()) return problemText(problem);
  // For a bad checksum the detail replaces the general sentence; for other problems it follows it.
  if (problem == Problem::badChecksum) return detail;
  return problemText(problem) + "; " + detail;
}

// The cases where the K1 gave a clear negative answer. No answer and answers that disagree are
// left out, because the dump may have been written all the same.
bool isRefusal(Problem problem) {
  return problem == Problem::writeError || problem == Problem::writeProtected || problem == Problem::noCard;
}

// Channels 1, 4 and 9 give "1, 4 and 9", a single one just its number, and an empty list an empty
// string.
std::string channelList(const std::vector<int>& channels) {
  std::string text;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == channels.size() ? " and " : ", ") + std::to_string(channels[i]);
  }
  return text;
}

// `answered` must not be empty, or the plural sentence would name no channel; lookElsewhere()
// tests for that. Given 1 with an answer on 3, the text ends in "use --channel 3".
std::string wrongChannel(int given, const std::vector<int>& answered) {
  const std::string head = "no K1 answered on channel " + std::to_string(given) + "; ";
  if (answered.size() == 1) {
    const std::string other = std::to_string(answered.front());
    return head + "a K1 answered on channel " + other + ": use --channel " + other;
  }
  return head + "K1s answered on channels " + channelList(answered) + ": choose one with --channel C";
}

// For a read that failed: failedBank must be a position in the same `banks` that were asked for,
// and at() throws if it is not.
std::string readFailure(const BankRead& read, const std::vector<Bank>& banks) {
  const Bank failed = banks.at(read.failedBank);
  std::string text = "could not read the " + bankName(failed) + ": " + readProblemText(read.problem, read.detail);
  if (read.problem == Problem::noCard) text += "; " + whatToCheck(read.problem, failed.memory);
  if (read.problem == Problem::noAnswer) {
    // The internal memory answered, so the K1 is there.
    text += failed.memory == sysex::kCard && read.failedBank > 0
                ? "; its internal memory answered: " + std::string(kCardQuestion)
                : "; " + std::string(kWhatToCheck);
  }
  if (read.attempts > 1) text += " (asked " + std::to_string(read.attempts) + " times)";
  return text;
}

// An image read has no list of banks to show whether the K1 is there, so the caller passes that in
// as `k1Answered`. Without it, silence from the card gets the general connection advice.
std::string imageReadProblem(const ImageRead& read, int memory, bool k1Answered) {
  std::string text = problemText(read.problem);
  if (read.problem == Problem::noAnswer && memory == sysex::kCard && k1Answered) {
    text += "; the K1 answered on its channel: " + std::string(kCardQuestion);
  } else if (read.problem == Problem::noAnswer || read.problem == Problem::interfaceTimedOut ||
             read.problem == Problem::noCard) {
    text += "; " + whatToCheck(read.problem, memory);
  }
  if (!read.detail.empty()) text += "; " + read.detail;
  if (read.attempts > 1) text += " (asked " + std::to_string(read.attempts) + " times)";
  return text;
}

// The failed bank counts as not read, and so do those after it: of three banks with failedBank 1,
// the second and third are named, joined by " and ".
std::string banksNotRead(const BankRead& read, const std::vector<Bank>& banks) {
  std::string text;
  for (std::size_t i = read.failedBank; i < banks.size(); ++i) {
    // The list starts at failedBank, not at 0, so that is the position that takes no separator.
    text += (i == read.failedBank ? "" : i + 1 == banks.size() ? " and " : ", ") + bankName(banks[i]);
  }
  return text;
}

// Two lines, the cause and then the banks left out under the caller's `notDone` wording, both with
// the program's name in front and a newline at the end.
std::string partialReadReport(const BankRead& read, const std::vector<Bank>& banks, const std::string& notDone) {
  return std::string(kProgramName) + ": " + readFailure(read, banks) + "\n" + kProgramName + ": " + notDone + ": " +
         banksNotRead(read, banks) + "\n";
}

}  // namespace vorquill::tool
