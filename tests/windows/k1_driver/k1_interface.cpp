/*
 * Answers winmm's MIDI messages for one out port and one in port, with a simulated K1 on the far
 * side. outMessage and inMessage work on the shared state under mutex_, while the thread in run
 * moves time on through step and sleeps until something is due. Bytes from the program go through
 * sendShort or sendLong to write, which hands them to the K1 and works out when each has left the
 * wire; the K1's bytes go through received into short messages or queued buffers. Both sides
 * gather their callbacks in a list and make them once the lock is released. A port has to be
 * opened first: open starts the thread and gives out the plugging number that later calls are
 * checked against.
 */
#include "k1_driver/k1_interface.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string_view>

#include "k1_driver/k1_driver.h"
#include "midi/midi_framer.h"

// winmm exports it; mingw's headers leave it out.
extern "C" __declspec(dllimport) BOOL WINAPI
    DriverCallback(DWORD_PTR callback, DWORD flags, HDRVR device, DWORD message, DWORD_PTR instance, DWORD_PTR param1,
                   DWORD_PTR param2);

namespace vorquill::k1driver {
namespace {

using namespace std::chrono_literals;

// Nothing due: the thread still looks round now and then.
constexpr Clock::Duration kIdleSleep = 1h;

// Call it with mutex_ released: a function callback may call straight back into outMessage or
// inMessage, and the mutex is not recursive. Each Callback carries its own copy of the Client, so
// a port closed or reopened meanwhile does not change where the call goes.
void makeCallbacks(const std::vector<K1Interface::Callback>& callbacks) {
  // HIWORD of the open flags tells DriverCallback what `callback` is: an
  // event, a function, a window or a thread.
  for (const auto& call : callbacks) {
    DriverCallback(call.client.callback, call.client.callbackFlags, reinterpret_cast<HDRVR>(call.client.handle),
                   call.message, call.client.instance, call.param1, call.param2);
  }
}

// Wine's winmm hands the preparing of headers to the driver and returns its
// answer (Windows' prepares them itself for a driver that does not), so the
// driver does it, whether or not the interface is still there.
DWORD prepare(DWORD_PTR param1, DWORD_PTR size) {
  auto* header = reinterpret_cast<MIDIHDR*>(param1);
  if (header == nullptr || size < sizeof(MIDIHDR)) return MMSYSERR_INVALPARAM;
  // The plain assignment clears leftover flags of a fresh header, such as MHDR_DONE. A header that
  // is already prepared is left alone, so one that is queued keeps its MHDR_INQUEUE.
  if ((header->dwFlags & MHDR_PREPARED) == 0) header->dwFlags = MHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

DWORD unprepare(DWORD_PTR param1, DWORD_PTR size) {
  auto* header = reinterpret_cast<MIDIHDR*>(param1);
  if (header == nullptr || size < sizeof(MIDIHDR)) return MMSYSERR_INVALPARAM;
  // The driver still holds a pointer to a queued header. That includes headers set aside by
  // keepBuffers, which stay marked as queued until a reset.
  if ((header->dwFlags & MHDR_INQUEUE) != 0) return MIDIERR_STILLPLAYING;
  header->dwFlags &= ~static_cast<DWORD>(MHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

}  // namespace

K1Interface& K1Interface::instance() {
  // Never destroyed: its thread lives until the process ends.
  static K1Interface* const theInterface = new K1Interface();
  return *theInterface;
}

Clock::TimePoint K1Interface::WireClock::now() {
  // The steady clock does not jump when the system time is set, so due times and gaps stay right.
  return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

void K1Interface::WireClock::sleepFor(Duration duration) {
  // The wait lets go of mutex_ while it lasts, which is what lets the program's calls in. With no
  // sleeper set there is no lock to let go of, and the call returns at once.
  if (sleeper != nullptr) wake.wait_for(*sleeper, duration);
}

// The program's calls --------------------------------------------------------

DWORD K1Interface::outMessage(UINT message, DWORD_PTR user, DWORD_PTR param1, DWORD_PTR param2) {
  std::vector<Callback> callbacks;
  DWORD result = MMSYSERR_NOERROR;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // `user` is the plugging number that open handed out. A handle can be current but not usable:
    // its interface has gone, yet it may still be closed, and reset if buffers were kept. Opened
    // at plugging 1, it stops being usable when plugging_ becomes 2, and stops being current when
    // the port is opened again.
    const bool current = out_.open && user == out_.plugging;
    const bool usable = current && this->usable(out_);
    switch (message) {
      case DRVM_INIT:
      case DRVM_EXIT:
      case DRVM_ENABLE:
      case DRVM_DISABLE: break;
      case MODM_GETNUMDEVS:
        // The result is not looked at: when the settings cannot be read, the answer goes by the
        // interface that is already in.
        plugIn();
        result = pluggedIn() ? 1 : 0;
        break;
      case MODM_GETDEVCAPS: {
        if (!plugIn() || !pluggedIn()) {
          result = MMSYSERR_NODRIVER;
          break;
        }
        MIDIOUTCAPSW caps{};
        caps.wMid = MM_UNMAPPED;
        caps.wPid = MM_PID_UNMAPPED;
        caps.vDriverVersion = 0x0100;
        // At most MAXPNAMELEN - 1 characters are copied into a zeroed structure, so the name
        // always ends with a null.
        std::wcsncpy(caps.szPname, settings_.numberedNames ? kNumberedOutName : kPortName, MAXPNAMELEN - 1);
        caps.wTechnology = MOD_MIDIPORT;
        caps.wChannelMask = 0xFFFF;
        // A caller may pass a shorter structure than ours; it gets just as many bytes as it has
        // room for.
        std::memcpy(reinterpret_cast<void*>(param1), &caps, std::min<DWORD_PTR>(param2, sizeof caps));
        break;
      }
      case MODM_OPEN:
        result = open(out_, reinterpret_cast<const MIDIOPENDESC*>(param1), static_cast<DWORD>(param2), user);
        if (result == MMSYSERR_NOERROR) callbacks.push_back({out_, MOM_OPEN, 0, 0});
        break;
      case MODM_CLOSE:
        if (!current) break;  // the handle of an interface that has gone since
        // A port whose interface has gone can be closed, unless keepBuffers set buffers aside;
        // those must come back by a reset first.
        if ((usable && !outBuffers_.empty()) || !keptOut_.empty()) {
          result = MIDIERR_STILLPLAYING;
          break;
        }
        // The thread may have taken MOM_DONE callbacks off the queue and be making them now.
        // Waiting keeps MOM_CLOSE from overtaking them.
        waitForCallbacks(lock);
        callbacks.push_back({out_, MOM_CLOSE, 0, 0});
        out_.open = false;
        break;
      case MODM_PREPARE: result = prepare(param1, param2); break;
      case MODM_UNPREPARE: result = unprepare(param1, param2); break;
      case MODM_DATA: result = usable ? sendShort(static_cast<DWORD>(param1)) : MMSYSERR_NODRIVER; break;
      case MODM_LONGDATA:
        result = usable ? sendLong(reinterpret_cast<MIDIHDR*>(param1), param2) : MMSYSERR_NODRIVER;
        break;
      case MODM_RESET:
        if (usable) {
          // The buffers come back at once, but write has already handed their bytes to the K1.
          // outWireFree_ stays as it is, so later bytes still queue behind them.
          returnOutBuffers(true, clock_.now(), callbacks);
        } else if (current && !keptOut_.empty()) {
          returnKeptOut(callbacks);
        } else {
          result = MMSYSERR_NODRIVER;
        }
        break;
      // When the K1 has no program change to report, the -1 reaches the program as 0xFFFFFFFF.
      case kLastProgramChange:
        if (!usable) {
          result = MMSYSERR_NODRIVER;
          break;
        }
        *reinterpret_cast<DWORD*>(param1) = static_cast<DWORD>(k1_->k1().programChange().value_or(-1));
        break;
      // Given in microseconds, or 0xFFFFFFFF when nothing has been measured. It does not ask for a
      // usable port, so it can still be read after an unplugging.
      case kQuietAfterDump:
        *reinterpret_cast<DWORD*>(param1) =
            quietAfterDump_
                ? static_cast<DWORD>(std::chrono::duration_cast<std::chrono::microseconds>(*quietAfterDump_).count())
                : 0xFFFFFFFF;
        break;
      case kAnswerGaps: *reinterpret_cast<AnswerGaps*>(param1) = answerGaps_; break;
      default:
        // No volume, no patch caching, no streams.
        result = MMSYSERR_NOTSUPPORTED;
        break;
    }
  }
  makeCallbacks(callbacks);
  return result;
}

DWORD K1Interface::inMessage(UINT message, DWORD_PTR user, DWORD_PTR param1, DWORD_PTR param2) {
  std::vector<Callback> callbacks;
  DWORD result = MMSYSERR_NOERROR;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // The same test as in outMessage, against the in port's own client: the two ports are opened
    // and closed independently.
    const bool current = in_.open && user == in_.plugging;
    const bool usable = current && this->usable(in_);
    const auto now = clock_.now();
    switch (message) {
      case DRVM_INIT:
      case DRVM_EXIT:
      case DRVM_ENABLE:
      case DRVM_DISABLE: break;
      case MIDM_GETNUMDEVS:
        plugIn();
        result = pluggedIn() ? 1 : 0;
        break;
      case MIDM_GETDEVCAPS: {
        if (!plugIn() || !pluggedIn()) {
          result = MMSYSERR_NODRIVER;
          break;
        }
        MIDIINCAPSW caps{};
        caps.wMid = MM_UNMAPPED;
        caps.wPid = MM_PID_UNMAPPED;
        caps.vDriverVersion = 0x0100;
        std::wcsncpy(caps.szPname, settings_.numberedNames ? kNumberedInName : kPortName, MAXPNAMELEN - 1);
        std::memcpy(reinterpret_cast<void*>(param1), &caps, std::min<DWORD_PTR>(param2, sizeof caps));
        break;
      }
      case MIDM_OPEN:
        result = open(in_, reinterpret_cast<const MIDIOPENDESC*>(param1), static_cast<DWORD>(param2), user);
        if (result == MMSYSERR_NOERROR) {
          started_ = false;
          inFramer_.reset();
          callbacks.push_back({in_, MIM_OPEN, 0, 0});
        }
        break;
      case MIDM_CLOSE:
        if (!current) break;
        if ((usable && !inBuffers_.empty()) || !keptIn_.empty()) {
          result = MIDIERR_STILLPLAYING;
          break;
        }
        waitForCallbacks(lock);
        callbacks.push_back({in_, MIM_CLOSE, 0, 0});
        in_.open = false;
        started_ = false;
        break;
      case MIDM_PREPARE: result = prepare(param1, param2); break;
      case MIDM_UNPREPARE: result = unprepare(param1, param2); break;
      case MIDM_ADDBUFFER:
        result = usable ? addBuffer(reinterpret_cast<MIDIHDR*>(param1), param2) : MMSYSERR_NODRIVER;
        break;
      case MIDM_START:
        if (!usable) {
          result = MMSYSERR_NODRIVER;
        } else if (!started_) {
          started_ = true;
          startedAt_ = now;
        }
        break;
      case MIDM_STOP:
        // The buffer being filled comes back; the empty ones stay queued.
        if (!usable) {
          result = MMSYSERR_NODRIVER;
          break;
        }
        if (!inBuffers_.empty() && inBuffers_.front()->dwBytesRecorded > 0)
          returnInBuffer(MIM_LONGDATA, now, callbacks);
        started_ = false;
        inFramer_.reset();
        break;
      case MIDM_RESET:
        // With the interface gone, a reset succeeds only when there are kept buffers to give back;
        // otherwise it fails like the other calls.
        if (!usable && current && !keptIn_.empty()) {
          returnKeptIn(now, callbacks);
          break;
        }
        if (!usable) {
          result = MMSYSERR_NODRIVER;
          break;
        }
        while (!inBuffers_.empty()) returnInBuffer(MIM_LONGDATA, now, callbacks);
        started_ = false;
        inFramer_.reset();
        break;
      default: result = MMSYSERR_NOTSUPPORTED; break;
    }
  }
  makeCallbacks(callbacks);
  return result;
}

// Opening, plugging in -------------------------------------------------------

bool K1Interface::plugIn() {
  // The process's own environment, as SetEnvironmentVariable changes it.
  char text[256] = "";
  const DWORD length = GetEnvironmentVariableA(kSettingsVariable, text, sizeof text);
  // The call returns the length without the null when the text fits, and the size needed, null
  // included, when it does not. So 255 characters return 255 and pass, while 256 return 257 and
  // are refused.
  if (length >= sizeof text) return false;
  const auto settings = parseSettings(text);
  if (!settings) return false;
  // Counting ports, reading caps and opening all come through here, so unchanged settings must not
  // disturb a transfer under way. An interface that was unplugged stays gone while its settings
  // stay the same.
  if (k1_ != nullptr && *settings == settings_) return true;
  // Another interface: what the old one held is done with, and its handles
  // are dead.
  for (const auto& buffer : outBuffers_) buffer.header->dwFlags = (buffer.header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
  // Only the flags tell the program that these buffers are free; no callback is made for them.
  for (MIDIHDR* header : inBuffers_) header->dwFlags = (header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
  for (MIDIHDR* header : keptOut_) header->dwFlags = (header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
  for (MIDIHDR* header : keptIn_) header->dwFlags = (header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
  outBuffers_.clear();
  inBuffers_.clear();
  keptOut_.clear();
  keptIn_.clear();
  quietAfterDump_.reset();
  awaitingQuiet_ = false;
  answerEndedAt_.reset();
  answerGaps_ = AnswerGaps{};
  settings_ = *settings;
  // The new number makes the clients opened before it unusable, since usable compares theirs with
  // this one.
  ++plugging_;
  k1_.reset();
  gone_ = !settings_.present;
  if (settings_.present) k1_ = std::make_unique<SimulatedK1>(clock_, settings_.k1);
  bytesToK1_ = 0;
  bytesFromK1_ = 0;
  cameBack_ = false;
  // TimePoint::max() stands for "not due": step never reaches it and run leaves it out when
  // choosing how long to sleep.
  backAt_ = Clock::TimePoint::max();
  unplugAt_ = Clock::TimePoint::max();
  outWireFree_ = clock_.now();
  outFramer_.reset();
  started_ = false;
  inFramer_.reset();
  // The first tick comes one whole period after plugging in. Without a clock setting the time
  // stays at max, which also keeps step from reading the missing clockMs.
  nextClock_ =
      settings_.clockMs ? clock_.now() + std::chrono::milliseconds(*settings_.clockMs) : Clock::TimePoint::max();
  return true;
}

void K1Interface::plugInAgain(Clock::TimePoint now) {
  // Handles from before the unplugging stay dead; the program has to open the ports again. Kept
  // buffers are not touched here, so a reset on an old handle can still return them.
  ++plugging_;
  gone_ = false;
  cameBack_ = true;
  backAt_ = Clock::TimePoint::max();
  // What the K1 sent while the interface was away is lost.
  while (k1_->hasInput()) k1_->read();
  outWireFree_ = now;
  outFramer_.reset();
  started_ = false;
  inFramer_.reset();
}

bool K1Interface::pluggedIn() const { return k1_ != nullptr && !gone_; }

bool K1Interface::usable(const Client& client) {
  // Past the moment of unplugging the interface has gone, even before the
  // thread has noticed.
  return client.open && client.plugging == plugging_ && pluggedIn() && clock_.now() < unplugAt_;
}

DWORD K1Interface::open(Client& client, const MIDIOPENDESC* description, DWORD flags, DWORD_PTR user) {
  if (description == nullptr || user == 0) return MMSYSERR_INVALPARAM;
  // This comes before the check for a port in use: if the settings have changed, the old client is
  // no longer usable and the port is free to be opened.
  if (!plugIn()) return MMSYSERR_INVALPARAM;
  if (!pluggedIn()) return MMSYSERR_NODRIVER;
  if (usable(client)) return MMSYSERR_ALLOCATED;  // one program at a time, as with a real port
  client.open = true;
  client.handle = description->hMidi;
  client.callback = description->dwCallback;
  client.instance = description->dwInstance;
  // For example CALLBACK_EVENT, 0x00050000, becomes 5, the form DriverCallback takes.
  client.callbackFlags = HIWORD(flags);
  client.plugging = plugging_;
  *reinterpret_cast<DWORD_PTR*>(user) = plugging_;
  // Started by the first open and kept for good. The new thread waits in run for mutex_ until this
  // call has let go of it.
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  return MMSYSERR_NOERROR;
}

// Needs the lock held. The wait releases it, so that the thread can take it again after its
// callbacks and clear calling_.
void K1Interface::waitForCallbacks(std::unique_lock<std::mutex>& lock) {
  // A close from inside a callback must not wait for itself.
  if (GetCurrentThreadId() == threadId_) return;
  callingDone_.wait(lock, [this] { return !calling_; });
}

// MIDI OUT: to the K1 ----------------------------------------------------------

DWORD K1Interface::sendShort(DWORD message) {
  // The bytes are packed lowest first: 0x05C0 is C0 then 05, a program change to 5, and its length
  // comes to 2. The third byte is then ignored.
  std::uint8_t bytes[3] = {static_cast<std::uint8_t>(message & 0xFF), static_cast<std::uint8_t>((message >> 8) & 0xFF),
                           static_cast<std::uint8_t>((message >> 16) & 0xFF)};
  std::size_t length = 0;
  if (midi::isData(bytes[0])) {
    // Running status: the data bytes of the last channel message's kind.
    if (outFramer_.runningStatus() == 0) return MIDIERR_BADOPENMODE;
    length = midi::dataLength(outFramer_.runningStatus());
  } else if (bytes[0] == midi::kSysexStart || bytes[0] == midi::kSysexEnd) {
    return MMSYSERR_INVALPARAM;  // System Exclusive goes by midiOutLongMsg
  } else {
    length = 1 + midi::dataLength(bytes[0]);
  }
  // The framer follows what is sent only to know the running status for the next short message.
  for (std::size_t i = 0; i < length; ++i) outFramer_.take(bytes[i]);
  write(bytes, length);
  return MMSYSERR_NOERROR;
}

DWORD K1Interface::sendLong(MIDIHDR* header, DWORD_PTR size) {
  if (header == nullptr || size < sizeof(MIDIHDR) || header->lpData == nullptr) return MMSYSERR_INVALPARAM;
  if ((header->dwFlags & MHDR_PREPARED) == 0) return MIDIERR_UNPREPARED;
  if ((header->dwFlags & MHDR_INQUEUE) != 0) return MIDIERR_STILLPLAYING;
  // MHDR_DONE is cleared before anything is sent, since a program may watch that flag to learn
  // when its buffer is back.
  header->dwFlags = (header->dwFlags & ~static_cast<DWORD>(MHDR_DONE)) | MHDR_INQUEUE;
  write(reinterpret_cast<const std::uint8_t*>(header->lpData), header->dwBufferLength);
  outFramer_.reset();  // a long message leaves no running status
  // After write, outWireFree_ is the moment the last byte of this message leaves, and so the
  // moment the buffer is done.
  outBuffers_.push_back({header, outWireFree_});
  lastLongEnd_ = outWireFree_;
  quietAfterDump_.reset();
  // Set after write, so that the message does not end its own measurement. A long message that
  // follows ends this one but discards the value, so only a short message leaves a result to read.
  awaitingQuiet_ = true;
  return MMSYSERR_NOERROR;
}

void K1Interface::write(const std::uint8_t* bytes, std::size_t count) {
  const auto now = clock_.now();
  if (count > 0 && awaitingQuiet_) {
    // Zero when the next bytes were written while the dump was still on the wire; written 5 ms
    // after its last byte had left, they give 5 ms.
    quietAfterDump_ = std::max(now, outWireFree_) - lastLongEnd_;
    awaitingQuiet_ = false;
  }
  // Only the first write after an answer counts: answerEndedAt_ is cleared below until the next F7
  // comes in.
  if (count > 0 && answerEndedAt_) {
    const auto gap = std::chrono::duration_cast<std::chrono::microseconds>(now - *answerEndedAt_).count();
    ++answerGaps_.count;
    answerGaps_.totalMicroseconds += static_cast<unsigned long>(gap);
    answerGaps_.longestMicroseconds = std::max(answerGaps_.longestMicroseconds, static_cast<unsigned long>(gap));
    answerEndedAt_.reset();
  }
  for (std::size_t i = 0; i < count; ++i) {
    // Past the byte that unplugs it nothing crosses the wire.
    if (!cameBack_ && settings_.unplugAfter && bytesToK1_ >= *settings_.unplugAfter) break;
    k1_->write(std::string_view(reinterpret_cast<const char*>(bytes + i), 1));
    // The same wire as the K1's: a byte leaves a byte time after the one
    // before it has.
    outWireFree_ = std::max(now, outWireFree_) + midi::kByteTime;
    ++bytesToK1_;
    // With unplugAfter at 50, the fiftieth byte is still sent and the interface goes when it has
    // left the wire; the fifty-first stops the loop.
    if (!cameBack_ && settings_.unplugAfter && bytesToK1_ == *settings_.unplugAfter) unplugAt_ = outWireFree_;
  }
  // The thread may be asleep on an older due time. It cannot go on until the caller releases
  // mutex_, so it also sees the buffer that sendLong queues after this.
  clock_.wake.notify_all();
}

void K1Interface::returnOutBuffers(bool all, Clock::TimePoint now, std::vector<Callback>& callbacks) {
  // Looking at the front is enough: buffers are queued in the order they are written, so their
  // done times never go down.
  while (!outBuffers_.empty() && (all || outBuffers_.front().done <= now)) {
    MIDIHDR* header = outBuffers_.front().header;
    outBuffers_.pop_front();
    header->dwFlags = (header->dwFlags & ~static_cast<DWORD>(MHDR_INQUEUE)) | MHDR_DONE;
    callbacks.push_back({out_, MOM_DONE, reinterpret_cast<DWORD_PTR>(header), 0});
  }
}

void K1Interface::keepBuffers() {
  // The headers keep MHDR_INQUEUE and no callback is made, so to the program they are still with
  // the driver.
  for (const auto& buffer : outBuffers_) keptOut_.push_back(buffer.header);
  outBuffers_.clear();
  keptIn_.insert(keptIn_.end(), inBuffers_.begin(), inBuffers_.end());
  inBuffers_.clear();
}

void K1Interface::returnKeptOut(std::vector<Callback>& callbacks) {
  for (MIDIHDR* header : keptOut_) {
    header->dwFlags = (header->dwFlags & ~static_cast<DWORD>(MHDR_INQUEUE)) | MHDR_DONE;
    callbacks.push_back({out_, MOM_DONE, reinterpret_cast<DWORD_PTR>(header), 0});
  }
  keptOut_.clear();
}

void K1Interface::returnKeptIn(Clock::TimePoint now, std::vector<Callback>& callbacks) {
  for (MIDIHDR* header : keptIn_) {
    header->dwFlags = (header->dwFlags & ~static_cast<DWORD>(MHDR_INQUEUE)) | MHDR_DONE;
    callbacks.push_back({in_, MIM_LONGDATA, reinterpret_cast<DWORD_PTR>(header), timestamp(now)});
  }
  keptIn_.clear();
}

// MIDI IN: from the K1 ---------------------------------------------------------

DWORD K1Interface::addBuffer(MIDIHDR* header, DWORD_PTR size) {
  // An empty buffer is refused because sysexByte stores a byte before it compares the count with
  // the length.
  if (header == nullptr || size < sizeof(MIDIHDR) || header->lpData == nullptr || header->dwBufferLength == 0) {
    return MMSYSERR_INVALPARAM;
  }
  if ((header->dwFlags & MHDR_PREPARED) == 0) return MIDIERR_UNPREPARED;
  if ((header->dwFlags & MHDR_INQUEUE) != 0) return MIDIERR_STILLPLAYING;
  header->dwFlags = (header->dwFlags & ~static_cast<DWORD>(MHDR_DONE)) | MHDR_INQUEUE;
  header->dwBytesRecorded = 0;
  inBuffers_.push_back(header);
  return MMSYSERR_NOERROR;
}

DWORD_PTR K1Interface::timestamp(Clock::TimePoint now) const {
  return static_cast<DWORD_PTR>(std::chrono::duration_cast<std::chrono::milliseconds>(now - startedAt_).count());
}

void K1Interface::returnInBuffer(UINT message, Clock::TimePoint now, std::vector<Callback>& callbacks) {
  // The queue must not be empty; the callers check that. Buffers come back in the order they were
  // added, and dwBytesRecorded says how much of each is filled.
  MIDIHDR* header = inBuffers_.front();
  inBuffers_.pop_front();
  header->dwFlags = (header->dwFlags & ~static_cast<DWORD>(MHDR_INQUEUE)) | MHDR_DONE;
  callbacks.push_back({in_, message, reinterpret_cast<DWORD_PTR>(header), timestamp(now)});
}

void K1Interface::received(std::uint8_t byte, Clock::TimePoint now, std::vector<Callback>& callbacks) {
  // What arrives at a port that is closed or not started is lost, as on a
  // real interface.
  if (!usable(in_) || !started_) {
    inFramer_.reset();
    return;
  }
  // The byte that cuts System Exclusive off is still handled by its own role below, after the
  // part-filled buffer has gone back.
  const midi::FramedByte framed = inFramer_.take(byte);
  // A status byte cuts System Exclusive off: what came of it is an error.
  if (framed.cut == midi::CutOff::sysex && !inBuffers_.empty() && inBuffers_.front()->dwBytesRecorded > 0)
    returnInBuffer(MIM_LONGERROR, now, callbacks);
  switch (framed.role) {
    case midi::ByteRole::realTime: callbacks.push_back({in_, MIM_DATA, byte, timestamp(now)}); return;
    case midi::ByteRole::sysexStart:
    case midi::ByteRole::sysexData:
    case midi::ByteRole::sysexEnd: sysexByte(byte, now, callbacks); return;
    case midi::ByteRole::status: inMessage_ = byte; break;
    case midi::ByteRole::data:
      // Starting again from the framer's status covers running status, where no status byte came.
      // Note on 90 3C 40 grows from 0x90 to 0x3C90 to 0x403C90.
      if (framed.index == 0) inMessage_ = framed.status;
      inMessage_ |= static_cast<DWORD>(byte) << (8 * (framed.index + 1));
      break;
    case midi::ByteRole::stray: return;  // a data byte with no status: dropped
  }
  // A message without data bytes ends at its status byte, so this test serves both cases above.
  if (framed.ends) callbacks.push_back({in_, MIM_DATA, inMessage_, timestamp(now)});
}

void K1Interface::sysexByte(std::uint8_t byte, Clock::TimePoint now, std::vector<Callback>& callbacks) {
  // Noted before the check for a buffer, so the gap is measured even when the answer itself is
  // lost.
  if (byte == midi::kSysexEnd) answerEndedAt_ = now;
  // With no buffer queued the byte is lost, as Windows loses it.
  if (inBuffers_.empty()) return;
  MIDIHDR* header = inBuffers_.front();
  header->lpData[header->dwBytesRecorded++] = static_cast<char>(byte);
  // With buffers of 256 bytes, a message of 2825 comes back as eleven full ones and one of 9. If
  // F7 fills the last place, the buffer still goes back just once.
  if (byte == midi::kSysexEnd || header->dwBytesRecorded == header->dwBufferLength) {
    returnInBuffer(MIM_LONGDATA, now, callbacks);
  }
}

// The driver's thread ------------------------------------------------------------

void K1Interface::step(Clock::TimePoint now, std::vector<Callback>& callbacks) {
  if (k1_ != nullptr && gone_ && now >= backAt_) plugInAgain(now);
  if (!pluggedIn()) return;
  // Checked before the finished buffers are returned: the buffer cut off by unplugAfter is due at
  // this same moment, and unplug decides whether it comes back or is kept.
  if (now >= unplugAt_) {
    unplug(now, callbacks);
    return;
  }
  const auto tick = [&] {
    // A merger's clock: due ticks that nobody could take are not made up.
    if (now < nextClock_) return;
    received(midi::kFirstRealTime, now, callbacks);
    // With a period of 20 and a tick due at 100, handling it at 105 makes the next one due at 120,
    // keeping the beat; at 300 the next is 300, and the ones between are dropped.
    nextClock_ = std::max(nextClock_, now - std::chrono::milliseconds(*settings_.clockMs)) +
                 std::chrono::milliseconds(*settings_.clockMs);
  };
  tick();
  while (k1_->hasInput()) {
    received(k1_->read(), now, callbacks);
    // The byte is counted after it has been passed on, so the one that reaches the limit still
    // gets to the program. Bytes count even when the in port is not started.
    if (!cameBack_ && settings_.unplugAfterAnswer && ++bytesFromK1_ == *settings_.unplugAfterAnswer) {
      unplug(now, callbacks);
      return;
    }
    // Asked again after each byte, so a clock tick that is due can fall in the middle of System
    // Exclusive.
    tick();
  }
  returnOutBuffers(false, now, callbacks);
}

void K1Interface::unplug(Clock::TimePoint now, std::vector<Callback>& callbacks) {
  // Whatever was queued comes back, done, so that the program can let go of
  // its buffers (or stays until a reset); every call after this one fails.
  if (settings_.keepsBuffers) {
    keepBuffers();
  } else {
    returnOutBuffers(true, now, callbacks);
    while (!inBuffers_.empty()) returnInBuffer(MIM_LONGDATA, now, callbacks);
  }
  gone_ = true;
  started_ = false;
  inFramer_.reset();
  // Left in the past, it would keep usable false even after the interface came back.
  unplugAt_ = Clock::TimePoint::max();
  if (settings_.backAfterMs) backAt_ = now + std::chrono::milliseconds(*settings_.backAfterMs);
}

void K1Interface::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  threadId_ = GetCurrentThreadId();
  for (;;) {
    const auto now = clock_.now();
    std::vector<Callback> callbacks;
    step(now, callbacks);
    if (!callbacks.empty()) {
      // Set while the lock is still held, so a close that gets in next sees that callbacks are
      // under way.
      calling_ = true;
      lock.unlock();
      makeCallbacks(callbacks);
      lock.lock();
      calling_ = false;
      callingDone_.notify_all();
      // Time has passed and the program may have sent more during the callbacks, so the state is
      // brought up to date before any sleep.
      continue;
    }
    // Until the next byte from or to the K1, the next buffer done, the
    // unplugging, the coming back or the next clock, whichever comes first.
    std::optional<Clock::TimePoint> due;
    if (!outBuffers_.empty()) due = outBuffers_.front().done;
    // While the interface is away nothing moves nextClock_ on; counted here, an overdue tick would
    // make the sleep zero and keep the thread spinning.
    for (const auto at : {unplugAt_, backAt_, pluggedIn() ? nextClock_ : Clock::TimePoint::max()}) {
      if (at != Clock::TimePoint::max()) due = std::min(due.value_or(at), at);
    }
    const Clock::Duration limit = due ? std::max(*due - now, Clock::Duration::zero()) : kIdleSleep;
    // sleepFor finds the lock through this pointer. Without it the sleep would end at once with
    // mutex_ still held.
    clock_.sleeper = &lock;
    if (pluggedIn()) {
      k1_->waitForInput(limit);
    } else {
      clock_.sleepFor(limit);
    }
    clock_.sleeper = nullptr;
  }
}

}  // namespace vorquill::k1driver
