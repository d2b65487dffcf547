#pragma once

#include <signal.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command_support.h"
#include "common/clock.h"
#include "host/posix/steady_clock.h"
#include "k1/exchange.h"
#include "k1/memory_transfer.h"
#include "k1/port_io.h"
#include "tool_error.h"

namespace vorquill::tool {

// 128 + SIGINT, as a shell reports a run that Ctrl-C ended.
constexpr int kExitInterrupted = 130;

// The signal that interrupted the last command that talked to a K1, 0 for
// none; main ends by it, so that a calling shell sees the interruption.
int interruptingSignal();

// While a command talks to a K1, SIGINT, SIGTERM and SIGHUP only set a flag
// that it reads between two messages, so that it stops cleanly there; the
// handlers found are put back at the end. A signal ignored at the start
// stays ignored.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  static bool requested();

 private:
  std::vector<std::pair<int, struct sigaction>> saved_;
};

// --midi DEVICE and --channel C, which every command that talks to a K1
// takes.
void addK1Options(std::vector<OptionSpec>& options);
// --channel as given, checked. Throws UsageError.
std::optional<int> channelOption(const std::string& command, const Parsed& parsed);

// The lines of --help about --midi and --channel, and the device names.
std::string k1OptionsHelp();

// What to check when a K1 does not answer.
extern const char* const kWhatToCheck;
// What to check after a problem: the interface, or the K1's connection.
std::string whatToCheck(Problem problem);

// The text for why a run with the K1 stopped, in the program's words where
// it has them ("K1 memory protect on").
std::string problemText(Problem problem);
// Whether the K1 said no (write error, memory protect, no card), so that
// what was sent is known not to be written.
bool isRefusal(Problem problem);

// Why a read of banks stopped, naming the bank: "could not read the
// singles IA1-ID8: K1 not responding; check ...".
std::string readFailure(const BankRead& read, const std::vector<Bank>& banks);

// The MIDI link to a K1, chosen as vorquill chooses it (--midi, else
// VORQUILL_MIDI, else the one device found), open in UART mode, and the
// K1's channel. The link is reset and closed at the end.
class K1Session {
 public:
  // Throws ToolError: status 2 for a device that cannot be chosen or opened,
  // 1 for an interface that does not respond.
  K1Session(const std::string& command, const Parsed& parsed, Io io);
  ~K1Session();
  K1Session(const K1Session&) = delete;
  K1Session& operator=(const K1Session&) = delete;

  // The channel: --channel, or the one on which a K1 answers the machine ID
  // request (said on stderr). Throws ToolError when none answers or several
  // do, and Interrupted.
  int channel();

  // --channel, if given.
  std::optional<int> givenChannel() const { return given_; }
  Io io() const { return io_; }
  K1Link& link() { return *link_; }
  Clock& clock() { return clock_; }
  // For the transfers: whether to stop before the next message.
  StopRequested stop() const {
    return [] { return InterruptGuard::requested(); };
  }

 private:
  std::string command_;
  std::optional<int> given_;
  std::optional<int> channel_;
  Io io_;
  SteadyClock steadyClock_;
  Clock& clock_;
  InterruptGuard interrupts_;
  std::unique_ptr<PortIo> ports_;
  std::unique_ptr<K1Link> link_;
};

// A command stopped by a signal between two messages; its text says what
// had been done.
class Interrupted : public ToolError {
 public:
  explicit Interrupted(const std::string& message) : ToolError(message, kExitInterrupted) {}
};

// What the K1 commands print on stderr for anything that takes more than a
// second: on a terminal one line redrawn in place, otherwise a plain line
// every few seconds, each with done/total and the time left.
class Progress {
 public:
  Progress(Io io, Clock& clock, std::string what, int total, std::string unit);
  ~Progress() { clear(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `done` may be a fraction: part of a block counts.
  void show(double done);
  // Takes a redrawn line away, so that the next message starts on a clean line.
  void clear();

 private:
  Io io_;
  Clock& clock_;
  std::string what_;
  int total_;
  std::string unit_;
  Clock::TimePoint start_;
  Clock::TimePoint lastShown_{};
  bool shown_ = false;
  std::size_t lineWidth_ = 0;  // of the line now on the terminal
};

// Reads banks with a progress line in records.
BankRead readWithProgress(K1Session& session, int channel, const std::vector<Bank>& banks, const std::string& what);

// "IA1-ID8", or "IA5" for one location.
std::string locationRange(int first, int count);
// "1-32", or "7".
std::string numberRange(int first, int count);

}  // namespace vorquill::tool
