/*
 * Opens the MIDI link to the K1 and settles which channel it is on. The constructor chooses and
 * opens the device; channel() returns the given channel or searches for one. given_ is what the
 * user named, channel_ the channel in use, and answered_ whether a K1 has been heard. For a given
 * channel, channelToWrite() asks for an answer before a write, while heard() judges by what a read
 * brought; both turn to lookElsewhere() when none came.
 */
#include "session/k1_session.h"

#include <cstdlib>

#include "base/tool_error.h"
#include "common/shown_text.h"
#include "host/midi_link.h"
#include "host/system_clock.h"
#include "k1/sysex.h"
#include "session/problem_texts.h"
#include "session/progress.h"

namespace vorquill::tool {
namespace {

// A bad block is asked for again this often.
constexpr int kBlockRetries = 2;

// The records of the banks read so far, with the part of the bank being
// read, for a Progress in records.
double recordsRead(const std::vector<Bank>& banks, std::size_t bank, std::size_t bytes) {
  const std::size_t recordLength =
      (banks.at(bank).bank == sysex::kMultiBank ? sysex::kMultiDataLength : sysex::kSingleDataLength) + 1;
  // The sizes are unsigned, so subtracting without this test would wrap while the header is still
  // coming in. The division below drops a part of a record: in bank index 1, header and 2.5
  // records count as kRecordsPerBlock + 2.
  const std::size_t data = bytes > sysex::kHeaderLength ? bytes - sysex::kHeaderLength : 0;
  return static_cast<double>(bank * sysex::kRecordsPerBlock) + static_cast<double>(data / recordLength);
}

}  // namespace

std::string k1OptionsHelp() {
  return "  --midi DEVICE      the MIDI link to the K1, as vorquill takes it (also: the\n"
         "                     environment variable VORQUILL_MIDI); without either, the one\n"
         "                     MIDI device found\n"
         "  --channel C        the K1's MIDI channel, 1 to 16; without it the K1 is found\n"
         "                     first, as find does\n"
         "\n"
         "DEVICE is one of:\n" +
         midiDeviceHelp();
}

// channel_ starts as a copy of given_, so given_ has to be initialized before it.
K1Session::K1Session(const K1Options& options, Io io)
    : given_(options.channel), channel_(given_), io_(io), clock_(io.clock ? *io.clock : systemClock()) {
  try {
    device_ = chooseMidiDevice(options.midi, std::getenv("VORQUILL_MIDI"));
    ports_ = openMidiLink(device_, clock_);
  } catch (const MidiLinkError& error) {
    throw ToolError(shownLines(error.what()), kExitUsage);
  }
  link_ = std::make_unique<K1Link>(*ports_, clock_);
  if (!link_->open()) {
    throw ToolError(
        "MIDI interface not responding: it takes no byte, or its input never runs dry; nothing was sent to the K1");
  }
}

// Defaulted here, where K1Link is a complete type, as destroying link_ requires.
K1Session::~K1Session() = default;

// A given channel is returned untested, with answered_ left as it is. A search must find exactly
// one K1; its channel is kept, so later calls do not search again.
int K1Session::channel() {
  if (channel_) return *channel_;
  const FoundK1 found = findK1(*link_, stop());
  if (found.stopped) throw Interrupted("interrupted while looking for the K1; nothing was sent to it");
  if (found.interfaceTimedOut) throw ToolError("MIDI interface not responding while looking for the K1");
  if (found.channels.empty()) {
    throw ToolError("no K1 answered on MIDI channels 1 to 16; " + std::string(kWhatToCheck) +
                    "; nothing was sent to it");
  }
  if (found.channels.size() > 1) {
    throw ToolError("K1s answered on MIDI channels " + channelList(found.channels) +
                    "; choose one with --channel C; nothing was sent to them");
  }
  channel_ = found.channels.front();
  answered_ = true;
  io_.err << kProgramName << ": K1 found on MIDI channel " << *channel_ << "\n";
  return *channel_;
}

// If channel() had to search, a K1 has already answered. Otherwise only the given channel is
// asked. lookElsewhere(true) returns only if the K1 answered there after all, and throws
// otherwise, so answered_ may be set after it.
int K1Session::channelToWrite() {
  const int given = channel();
  if (answered_) return given;
  const FoundK1 here = findK1(*link_, stop(), given);
  if (here.stopped) throw Interrupted("interrupted while looking for the K1; nothing was written");
  if (here.interfaceTimedOut) throw ToolError("MIDI interface not responding while looking for the K1");
  if (here.channels.empty()) lookElsewhere(true);
  answered_ = true;
  return given;
}

// Matters only for a given channel on which nothing has been heard yet. A timed-out interface or a
// stop says nothing about the K1 and changes nothing.
void K1Session::heard(Problem problem) {
  if (answered_ || !given_) return;
  switch (problem) {
    case Problem::noAnswer: lookElsewhere(false); return;
    case Problem::interfaceTimedOut:
    case Problem::stopped: return;
    default: answered_ = true;  // whatever came, a K1 sent it
  }
}

void K1Session::lookElsewhere(bool writing) {
  const FoundK1 found = findK1(*link_, stop());
  const std::string nothing = writing ? "; nothing was written" : "";
  if (found.stopped) throw Interrupted("interrupted while looking for the K1" + nothing);
  if (found.interfaceTimedOut) throw ToolError("MIDI interface not responding while looking for the K1" + nothing);
  std::vector<int> others;
  for (const int channel : found.channels) {
    if (channel == *given_) answered_ = true;  // to the machine ID request, at least
    if (channel != *given_) others.push_back(channel);
  }
  if (!others.empty()) throw ToolError(wrongChannel(*given_, others) + nothing);
  // When reading, silence on all channels is no error here: the method returns, and the caller
  // still has its own problem to report.
  if (writing && !answered_) {
    throw ToolError("no K1 answered on channel " + std::to_string(*given_) + ", nor on any other channel; " +
                    kWhatToCheck + nothing);
  }
}

BankRead readWithProgress(K1Session& session, int channel, const std::vector<Bank>& banks, const std::string& what) {
  Progress progress(session.io(), session.clock(), what, static_cast<int>(banks.size()) * sysex::kRecordsPerBlock,
                    "records");
  BankRead read = readBanks(
      session.link(), channel, banks, kBlockRetries,
      [&](std::size_t bank, std::size_t bytes) { progress.show(recordsRead(banks, bank, bytes)); }, session.stop());
  // One block is proof enough that a K1 answers, so a later failure is passed on as none and
  // starts no search.
  session.heard(read.blocks.empty() ? read.problem : Problem::none);
  return read;
}

}  // namespace vorquill::tool
