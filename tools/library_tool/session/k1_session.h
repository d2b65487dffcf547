#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/io.h"
#include "common/clock.h"
#include "host/interrupts.h"
#include "k1/exchange.h"
#include "k1/memory_transfer.h"
#include "k1/port_io.h"

namespace vorquill::tool {

// --midi DEVICE and --channel C, which every command that talks to a K1
// takes, as given and checked.
struct K1Options {
  std::optional<std::string> midi;  // a device name, never empty
  std::optional<int> channel;       // 1 to 16
};

// The lines of --help about --midi and --channel, and the device names.
std::string k1OptionsHelp();

// The MIDI link to a K1, chosen as vorquill chooses it (--midi, else
// VORQUILL_MIDI, else the one device found), open in UART mode, and the
// K1's channel. The link is reset and closed at the end. While a session
// lives, Ctrl-C and the other stop signals only ask it to stop between two
// messages.
class K1Session {
 public:
  // Throws ToolError: status 2 for a device that cannot be chosen or opened,
  // 1 for an interface that does not respond.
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
  // How the first request on channel() went: the problem of a read,
  // Problem::none when its dump came. After no answer on a given --channel,
  // all 16 channels are asked, and ToolError names the one where a K1
  // answered; when none did, the caller says why its read failed.
  void heard(Problem problem);

  // --channel, if given.
  std::optional<int> givenChannel() const { return given_; }
  // The device the link was opened by.
  const std::string& device() const { return device_; }
  Io io() const { return io_; }
  K1Link& link() { return *link_; }
  Clock& clock() { return clock_; }
  // For the transfers: whether to stop before the next message.
  StopRequested stop() const {
    return [] { return InterruptGuard::requested(); };
  }

 private:
  // Asks all 16 channels after no answer on the given one; throws ToolError
  // when a K1 answered on another, or, when `writing`, on none.
  void lookElsewhere(bool writing);

  std::optional<int> given_;
  std::optional<int> channel_;
  bool answered_ = false;  // a K1 has answered on channel_
  std::string device_;
  Io io_;
  Clock& clock_;
  InterruptGuard interrupts_;
  std::unique_ptr<PortIo> ports_;
  std::unique_ptr<K1Link> link_;
};

// Reads banks with a progress line in records.
BankRead readWithProgress(K1Session& session, int channel, const std::vector<Bank>& banks, const std::string& what);

}  // namespace vorquill::tool
