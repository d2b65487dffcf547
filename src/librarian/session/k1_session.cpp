/*
 * Opens the MIDI link and settles which channel the K1 is on before a command reads or writes. The
 * constructor takes one of three routes, a pair of ports, a single device or several asked in
 * turn, and ends with both ports_ and link_ set, or throws. What has been learnt is kept in
 * channel_, answered_ and searched_, so that later calls need not ask again. A read may go ahead
 * on a --channel that nothing has confirmed and reports back through heard(), while a write gets
 * its channel from channelToWrite(), which wants an answer first.
 */
#include "librarian/session/k1_session.h"

#include <cstdlib>

#include "common/escaped_text.h"
#include "host/midi_link.h"
#include "host/system_clock.h"
#include "k1/answer_texts.h"
#include "k1/sysex.h"
#include "librarian/base/tool_error.h"
#include "librarian/session/problem_texts.h"
#include "librarian/session/progress.h"

namespace vorquill::tool {
namespace {

// A bad block is asked for again this often.
constexpr int kBlockRetries = 2;

// "hw:1,0 and hw:2,0", "a, b and c".
std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + escapedText(names[i]);
  }
  return text;
}

// The records of the banks read so far, with the part of the bank being
// read, for a Progress in records.
double recordsRead(const std::vector<Bank>& banks, std::size_t bank, std::size_t bytes) {
  // A record takes one byte more in the block than its data length, and multis and singles differ
  // in length, so the divisor depends on the bank being read.
  const std::size_t recordLength =
      (banks.at(bank).bank == sysex::kMultiBank ? sysex::kMultiDataLength : sysex::kSingleDataLength) + 1;
  // The count is unsigned: while the header is still coming in, a plain subtraction would wrap
  // round to a huge number.
  const std::size_t data = bytes > sysex::kHeaderLength ? bytes - sysex::kHeaderLength : 0;
  // Here `bank` is the position in `banks`, so the banks before it count as whole blocks. The
  // division drops a record that is partly in: two and a half records into the second bank gives
  // kRecordsPerBlock + 2.
  return static_cast<double>(bank * sysex::kRecordsPerBlock) + static_cast<double>(data / recordLength);
}

}  // namespace

std::string k1OptionsHelp() {
  return "  --midi DEVICE      the MIDI link to the K1, as vorquill takes it (also: the\n"
         "                     environment variable VORQUILL_MIDI); without either, the\n"
         "                     one MIDI device found, or of several the first at which a\n"
         "                     K1 answers, each asked in turn\n"
         "  --midi-in IN       in place of --midi: the K1's answers come in through IN\n"
         "  --midi-out OUT     and reach it through OUT, two devices, or the two ports\n"
         "                     of an interface that are not found as a pair\n"
         "  --channel C        the K1's MIDI channel, 1 to 16; without it the K1 is found\n"
         "                     first, as find does\n";
}

std::string midiDevicesHelp() { return "\nDEVICE is one of:\n" + midiDeviceHelp(); }

std::string midiDevicesFound() { return escapedLines(midiDeviceListing()); }

std::optional<std::string> k1OptionsProblem(const K1Options& options) { return midiChoiceProblem(options.midi); }

// channel_ starts as the given channel while answered_ stays false: a --channel is used as it
// stands, but counts as unconfirmed until a K1 has been heard on it.
K1Session::K1Session(const K1Options& options, Io io)
    : given_(options.channel), channel_(given_), io_(io), clock_(io.clock ? *io.clock : systemClock()) {
  std::vector<std::string> devices;
  try {
    // A pair of ports names one link, so it is opened at once and leaves `devices` empty; ports_
    // being set is what tells this route from the others below.
    if (options.midi.in && options.midi.out) {
      ports_ = openChosenMidiLink(options.midi, std::getenv("VORQUILL_MIDI"), clock_, &device_);
    } else {
      devices = midiDevicesToAsk(options.midi.device, std::getenv("VORQUILL_MIDI"), io.midiDevices);
    }
  } catch (const MidiLinkError& error) {
    throw ToolError(escapedLines(error.what()), kExitUsage);
  }
  if (ports_) {
    startLink();
  } else if (devices.size() > 1) {
    askInTurn(devices);
  } else {
    // front() needs a name to be there: midiDevicesToAsk has to give at least one or throw.
    open(devices.front());
  }
}

// Members are destroyed in reverse order of declaration: link_ goes before the ports_ it was built
// on, and interrupts_ after both. Reordering them in the class would leave the link with dead
// ports.
K1Session::~K1Session() = default;

void K1Session::open(const std::string& device) {
  try {
    // A link opener supplied in the Io takes the place of the real one.
    ports_ = io_.openLink ? io_.openLink(device, clock_) : openMidiLink(device, clock_);
  } catch (const MidiLinkError& error) {
    throw ToolError(escapedLines(error.what()), kExitUsage);
  }
  device_ = device;
  startLink();
}

// Needs ports_ set, since the K1Link is built on it.
void K1Session::startLink() {
  link_ = std::make_unique<K1Link>(*ports_, clock_);
  if (!link_->open()) {
    throw ToolError(std::string(answerText::kInterfaceNotResponding) +
                    ": it takes no byte, or its input never runs dry; nothing was sent to the K1");
  }
}

// A device that fails is noted in `outcomes` and the next one is tried; a stop request ends the
// whole search. The first device with an answer wins, and those after it are not opened.
void K1Session::askInTurn(const std::vector<std::string>& devices) {
  std::vector<std::string> outcomes;  // "hw:1,0: no K1 answered"
  bool anyOpened = false;
  for (const std::string& device : devices) {
    const std::string shown = escapedText(device);
    std::unique_ptr<PortIo> ports;
    try {
      ports = openMidiLink(device, clock_);
    } catch (const MidiLinkError& error) {
      io_.notes() << kProgramName << ": " << escapedLines(error.what()) << "\n";
      outcomes.push_back(shown + ": it cannot be opened");
      continue;
    }
    // Decides the exit status if the search fails: with no device opened it is the status for a
    // wrong choice of device, otherwise the one for problems met on the way.
    anyOpened = true;
    // Declared after `ports`, so that when the loop moves on the link is destroyed while its ports
    // still exist.
    auto link = std::make_unique<K1Link>(*ports, clock_);
    if (!link->open()) {
      outcomes.push_back(shown + ": " + answerText::kInterfaceNotResponding);
      continue;
    }
    // With no --channel the 0 has all 16 channels asked; otherwise the given one alone.
    const FoundK1 found = findK1(*link, stop(), given_.value_or(0));
    if (found.stopped) throw Interrupted("interrupted while looking for the K1; nothing was sent to it");
    if (found.channels.empty()) {
      outcomes.push_back(shown + ": " +
                         (found.interfaceTimedOut ? answerText::kInterfaceNotResponding : "no K1 answered"));
      continue;
    }
    // Moving the unique_ptr does not move the port object itself, so the reference that the link
    // holds stays good.
    ports_ = std::move(ports);
    link_ = std::move(link);
    device_ = device;
    // May hold several channels. They are not judged here: channel() refuses them later, and
    // findChannels() can still list them.
    searched_ = found.channels;
    answered_ = given_.has_value();  // only the given channel was asked
    io_.notes() << kProgramName << ": asked the MIDI devices " << listed(devices) << " in turn: the K1 answered at "
                << shown << "\n";
    return;
  }
  std::string said;
  for (const std::string& outcome : outcomes) said += (said.empty() ? "" : "; ") + outcome;
  const std::string channels = given_ ? "MIDI channel " + std::to_string(*given_) : "MIDI channels 1 to 16";
  throw ToolError("no K1 answered on " + channels + " at any of the MIDI devices found, asked in turn (" + said +
                      "); " + kWhatToCheck + ", or choose the device with --midi; nothing was sent to it",
                  anyOpened ? kExitProblems : kExitUsage);
}

FoundK1 K1Session::findChannels() {
  if (searched_) return FoundK1{*searched_};
  return findK1(*link_, stop(), given_.value_or(0));
}

// Without --channel, the first call searches and stores the result, and later ones return it
// without traffic. A search that was stopped or timed out is told apart before the list is looked
// at, so that it is not reported as a K1 that did not answer.
int K1Session::channel() {
  if (channel_) return *channel_;
  const FoundK1 found = findChannels();
  if (found.stopped) throw Interrupted("interrupted while looking for the K1; nothing was sent to it");
  if (found.interfaceTimedOut) throw ToolError(interfaceSilentWhileLooking());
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
  io_.notes() << kProgramName << ": K1 found on MIDI channel " << *channel_ << "\n";
  return *channel_;
}

// A channel that channel() found by searching is already answered, so the request below goes out
// for a given --channel that is still unconfirmed.
int K1Session::channelToWrite() {
  const int given = channel();
  if (answered_) return given;
  const FoundK1 here = findK1(*link_, stop(), given);
  if (here.stopped) throw Interrupted("interrupted while looking for the K1; nothing was written");
  if (here.interfaceTimedOut) throw ToolError(interfaceSilentWhileLooking());
  // Returns only if the given channel answered in this second, wider search; otherwise it throws,
  // so the line after it holds in both cases.
  if (here.channels.empty()) lookElsewhere(true);
  answered_ = true;
  return given;
}

// Has an effect only while a given --channel is unconfirmed. A silent interface or a stop request
// tells nothing about the K1, so both leave answered_ as it was.
void K1Session::heard(Problem problem) {
  if (answered_ || !given_) return;
  switch (problem) {
    case Problem::noAnswer: lookElsewhere(false); return;
    case Problem::interfaceTimedOut:
    case Problem::stopped: return;
    default: answered_ = true;  // whatever came, a K1 sent it
  }
}

// With --channel 3 and a K1 on 5, the error names 5. When no channel answers, a read gets control
// back to report its own failure, but a write ends here.
void K1Session::lookElsewhere(bool writing) {
  const FoundK1 found = findK1(*link_, stop());
  const std::string nothing = writing ? "; nothing was written" : "";
  if (found.stopped) throw Interrupted("interrupted while looking for the K1" + nothing);
  if (found.interfaceTimedOut) throw ToolError(interfaceSilentWhileLooking() + nothing);
  std::vector<int> others;
  for (const int channel : found.channels) {
    if (channel == *given_) answered_ = true;  // to the machine ID request, at least
    if (channel != *given_) others.push_back(channel);
  }
  if (!others.empty()) throw ToolError(wrongChannel(*given_, others) + nothing);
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
  // One block read proves that a K1 is on the channel, even if a later bank failed. If the first
  // of two banks came and the second got no answer, heard() gets Problem::none and the 16 channels
  // are not searched.
  session.heard(read.blocks.empty() ? read.problem : Problem::none);
  return read;
}

}  // namespace vorquill::tool
