#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "host/interrupts.h"
#include "host/midi_link.h"
#include "k1/exchange.h"
#include "k1/memory_transfer.h"
#include "librarian/base/command_io.h"
#include "midi/port_io.h"

namespace vorquill::tool {

// --midi DEVICE (or --midi-in IN and --midi-out OUT) and --channel C, which
// every command that talks to a K1 takes, as given and checked.
struct K1Options {
  MidiChoice midi;             // names never empty, and the ports both or neither
  std::optional<int> channel;  // 1 to 16
};

// What is wrong with the --midi options as given; nothing when they are
// sound.
std::optional<std::string> k1OptionsProblem(const K1Options& options);

// What --list-midi prints: the MIDI devices found, as vorquill lists them.
std::string midiDevicesFound();

// The lines of --help about --midi, --midi-in, --midi-out and --channel.
std::string k1OptionsHelp();
// The device names --midi takes, under their heading, for --help.
std::string midiDevicesHelp();

// The MIDI link to a K1, chosen as vorquill chooses it (--midi, else
// VORQUILL_MIDI, else the one device found; of several found, the first at
// which a K1 answers the machine ID request, each asked in turn, which is
// said on stderr), open in UART mode, and the K1's channel. The link is
// reset and closed at the end. While a session lives, Ctrl-C and the other
// stop signals only ask it to stop between two messages.
class K1Session {
 public:
  // Throws ToolError: status 2 for a device that cannot be chosen or opened,
  // 1 for an interface that does not respond or, of several devices, none
  // at which a K1 answers; Interrupted.
  K1Session(const K1Options& options, Io io);
  ~K1Session();
  K1Session(const K1Session&) = delete;
  K1Session& operator=(const K1Session&) = delete;

  // The channel: --channel, or the one on which a K1 answers the machine ID
  // request (said on stderr). Throws ToolError when none answers or several
  // do, and Interrupted.
  int channel();

  // The channel to write on: channel(), once a K1 has answered there. A
  // --channel that nothing has answered on yet is asked with the machine ID
  // request alone (12 bytes on the wire, and the K1's answer time); when no
  // K1 answers there, all 16 channels are asked, and ToolError names the one
  // where a K1 did, or says that none did. Throws Interrupted too.
  int channelToWrite();
  // The channels on which a K1 answers the machine ID request, all 16 asked
  // or --channel alone: what the device search heard, or asked now.
  FoundK1 findChannels();
  // How the first request on channel() went: the problem of a read,
  // Problem::none when its dump came. After no answer on a given --channel,
  // all 16 channels are asked, and ToolError names the one where a K1
  // answered; when none did, the caller says why its read failed.
  void heard(Problem problem);

  // --channel, if given.
  std::optional<int> givenChannel() const { return given_; }
  // Whether a K1 has answered on the channel: what it does not answer then
  // is not the cable's fault.
  bool k1Answered() const { return answered_; }
  // The device the link goes to ("IN and OUT" for two ports), and whether
  // several were asked in turn.
  const std::string& device() const { return device_; }
  bool askedInTurn() const { return searched_.has_value(); }
  Io io() const { return io_; }
  K1Link& link() { return *link_; }
  Clock& clock() { return clock_; }
  // For the transfers: whether to stop before the next message.
  StopRequested stop() const {
    return [] { return InterruptGuard::requested(); };
  }

 private:
  // Opens the link to `device`, then starts it.
  void open(const std::string& device);
  // The K1 link over ports_, its interface in UART mode.
  void startLink();
  // Of several devices, the first at which a K1 answers.
  void askInTurn(const std::vector<std::string>& devices);
  // Asks all 16 channels after no answer on the given one; throws ToolError
  // when a K1 answered on another, or, when `writing`, on none.
  void lookElsewhere(bool writing);

  std::optional<int> given_;
  std::optional<int> channel_;
  bool answered_ = false;  // a K1 has answered on channel_
  std::string device_;
  std::optional<std::vector<int>> searched_;  // the channels the device search heard
  Io io_;
  Clock& clock_;
  InterruptGuard interrupts_;
  std::unique_ptr<PortIo> ports_;
  std::unique_ptr<K1Link> link_;
};

// Reads banks with a progress line in records.
BankRead readWithProgress(K1Session& session, int channel, const std::vector<Bank>& banks, const std::string& what);

}  // namespace vorquill::tool
