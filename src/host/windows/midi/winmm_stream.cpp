#include "host/windows/midi/winmm_stream.h"

#include <algorithm>
#include <chrono>

#include "common/escaped_text.h"
#include "host/midi_link.h"
#include "midi/midi_status.h"
#include "midi/mpu401.h"

namespace vorquill {
namespace {

// Only a caller that ignores canWrite() gets this far ahead of the driver:
// the emulation hands on a buffer at a time while nothing is held back.
constexpr std::size_t kMaxPendingOutput = 16384;
// Input nobody reads (a program idle at its prompts while a device floods
// it) is dropped past this, as a driver whose buffer is full drops it.
constexpr std::size_t kMaxArrived = 65536;

// Windows sleeps in steps of 15.6 ms unless a finer timer is asked for;
// the reply budget and the pacing need 1 ms.
class FineTimer {
 public:
  FineTimer() : granted_(timeBeginPeriod(1) == TIMERR_NOERROR) {}
  ~FineTimer() {
    if (granted_) timeEndPeriod(1);
  }
  FineTimer(const FineTimer&) = delete;
  FineTimer& operator=(const FineTimer&) = delete;

 private:
  bool granted_;
};

std::string errorText(MMRESULT result) {
  switch (result) {
    case MMSYSERR_ALLOCATED: return "it is in use";
    case MMSYSERR_BADDEVICEID: return "Windows has no such port (any more)";
    case MMSYSERR_NODRIVER: return "its driver is not there (the interface is unplugged)";
    case MMSYSERR_NOMEM: return "out of memory";
    default: break;
  }
  wchar_t text[MAXERRORLENGTH] = L"";
  if (midiOutGetErrorTextW(result, text, MAXERRORLENGTH) != MMSYSERR_NOERROR || text[0] == L'\0') {
    return "WinMM error " + std::to_string(result);
  }
  return utf8FromUtf16(reinterpret_cast<const char16_t*>(text)) + " (WinMM error " + std::to_string(result) + ")";
}

}  // namespace

std::string winMmOpenFailure(const std::string& name, const char* direction, MMRESULT result) {
  std::string advice;
  switch (result) {
    case MMSYSERR_ALLOCATED:
      advice = "another program is using it: close that one, or choose another device with --midi";
      break;
    case MMSYSERR_BADDEVICEID:
    case MMSYSERR_NODRIVER: advice = std::string("check that it is plugged in; ") + kListMidiHint; break;
    default: advice = kListMidiHint; break;
  }
  return "cannot open MIDI device \"" + escapedText(name) + "\" (its MIDI " + direction + "): " + errorText(result) +
         "; " + advice;
}

WinMmStream::WinMmStream(const WinMmPortPair& ports) : ports_(ports) {
  const auto nameFor = [&](const char* direction) {
    if (!ports_.name.empty()) return ports_.name;
    return std::string(direction) == "IN" ? ports_.inName : ports_.outName;
  };
  event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (event_ == nullptr) {
    throw MidiLinkError("cannot open MIDI device \"" + escapedText(nameFor("OUT")) + "\": no event to wait on (error " +
                        std::to_string(GetLastError()) + ")");
  }
  const auto refuse = [&](const char* direction, MMRESULT result) {
    close();
    throw MidiLinkError(winMmOpenFailure(nameFor(direction), direction, result));
  };
  const auto inId = static_cast<UINT>(ports_.inId);
  const auto outId = static_cast<UINT>(ports_.outId);
  MMRESULT result = midiOutOpen(&out_, outId, reinterpret_cast<DWORD_PTR>(&WinMmStream::outCallback),
                                reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
  if (result != MMSYSERR_NOERROR) {
    out_ = nullptr;
    refuse("OUT", result);
  }
  result = midiInOpen(&in_, inId, reinterpret_cast<DWORD_PTR>(&WinMmStream::inCallback),
                      reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
  if (result != MMSYSERR_NOERROR) {
    in_ = nullptr;
    refuse("IN", result);
  }
  for (std::size_t i = 0; i < kInBuffers; ++i) {
    auto buffer = std::make_unique<InBuffer>();
    buffer->header.lpData = buffer->data;
    buffer->header.dwBufferLength = kInBufferSize;
    result = midiInPrepareHeader(in_, &buffer->header, sizeof buffer->header);
    if (result != MMSYSERR_NOERROR) refuse("IN", result);
    inBuffers_.push_back(std::move(buffer));
    result = midiInAddBuffer(in_, &inBuffers_.back()->header, sizeof(MIDIHDR));
    if (result != MMSYSERR_NOERROR) refuse("IN", result);
  }
  result = midiInStart(in_);
  if (result != MMSYSERR_NOERROR) refuse("IN", result);
}

WinMmStream::~WinMmStream() { close(); }

void WinMmStream::close() {
  // What is held back goes out first, as a device file's close drains it:
  // a reset would cut it off. Bounded by its wire time and a second more.
  if (out_ != nullptr) {
    const auto giveUpAt =
        std::chrono::steady_clock::now() + std::chrono::seconds(1) +
        static_cast<long>(outputBytes_ + (outBuffer_ ? outBuffer_->data.size() : 0)) * midi::kByteTime;
    while (!canWrite() && !failed_ && std::chrono::steady_clock::now() < giveUpAt) wait(std::chrono::milliseconds(5));
  }
  closing_ = true;
  if (in_ != nullptr) {
    midiInStop(in_);
    midiInReset(in_);  // every buffer comes back
    bool allBack = true;
    for (auto& buffer : inBuffers_) {
      if ((buffer->header.dwFlags & MHDR_PREPARED) == 0) continue;
      if (midiInUnprepareHeader(in_, &buffer->header, sizeof buffer->header) != MMSYSERR_NOERROR &&
          (buffer->header.dwFlags & MHDR_INQUEUE) != 0) {
        allBack = false;
      }
    }
    midiInClose(in_);
    // A driver that kept a buffer may still write into it: it is left to it.
    if (!allBack) {
      for (auto& buffer : inBuffers_) buffer.release();
    }
    in_ = nullptr;
  }
  inBuffers_.clear();
  closeOutput();
  if (event_ != nullptr) CloseHandle(event_);
  event_ = nullptr;
}

void WinMmStream::closeOutput() {
  if (out_ == nullptr) return;
  if (outBusy_) {
    // A buffer still with the driver comes back on a reset, which also
    // sends note-offs on every channel: only then, as the K1 would get
    // nothing of the sort on Linux. A driver that keeps it even so may
    // still write into it: it is left to it.
    if (!outDone_) midiOutReset(out_);
    if (midiOutUnprepareHeader(out_, &outBuffer_->header, sizeof outBuffer_->header) != MMSYSERR_NOERROR &&
        (outBuffer_->header.dwFlags & MHDR_INQUEUE) != 0) {
      outBuffer_.release();
    }
    outBusy_ = false;
  }
  midiOutClose(out_);
  out_ = nullptr;
}

void CALLBACK WinMmStream::inCallback(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  auto* self = reinterpret_cast<WinMmStream*>(instance);
  switch (message) {
    case MIM_DATA: {
      const Bytes bytes = shortMessageBytes(static_cast<std::uint32_t>(param1));
      std::lock_guard<std::mutex> lock(self->mutex_);
      if (self->arrived_.size() < kMaxArrived) self->arrived_.insert(self->arrived_.end(), bytes.begin(), bytes.end());
      break;
    }
    case MIM_LONGDATA:
    case MIM_LONGERROR: {
      // A message cut off comes too: the bytes are what came down the wire.
      auto* header = reinterpret_cast<MIDIHDR*>(param1);
      std::lock_guard<std::mutex> lock(self->mutex_);
      if (self->arrived_.size() < kMaxArrived) {
        self->arrived_.insert(self->arrived_.end(), header->lpData, header->lpData + header->dwBytesRecorded);
      }
      self->returned_.push_back(header);
      break;
    }
    case MIM_CLOSE:
      if (!self->closing_) self->gone_ = true;
      break;
    default: return;  // MIM_OPEN, MIM_ERROR (a malformed short message), MIM_MOREDATA
  }
  SetEvent(self->event_);
}

void CALLBACK WinMmStream::outCallback(HMIDIOUT, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) {
  auto* self = reinterpret_cast<WinMmStream*>(instance);
  if (message == MOM_DONE) {
    self->outDone_ = true;
  } else if (message == MOM_CLOSE) {
    if (!self->closing_) self->gone_ = true;
  } else {
    return;
  }
  SetEvent(self->event_);
}

bool WinMmStream::failed() {
  if (!failed_ && (gone_ || (outBusy_ && !outDone_ && std::chrono::steady_clock::now() > outDueBy_))) fail();
  return failed_;
}

// Takes what the callbacks queued, and puts the buffers that came back
// into the driver's queue again.
void WinMmStream::receive() {
  if (failed()) return;
  std::vector<MIDIHDR*> returned;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    input_.insert(input_.end(), arrived_.begin(), arrived_.end());
    arrived_.clear();
    returned.swap(returned_);
  }
  for (MIDIHDR* header : returned) {
    header->dwBytesRecorded = 0;
    if (midiInAddBuffer(in_, header, sizeof(MIDIHDR)) != MMSYSERR_NOERROR) {
      fail();  // MMSYSERR_NODRIVER once the interface has gone
      return;
    }
  }
}

void WinMmStream::flush() {
  while (!failed()) {
    if (outBusy_) {
      if (!outDone_) return;
      midiOutUnprepareHeader(out_, &outBuffer_->header, sizeof outBuffer_->header);
      outBusy_ = false;
    }
    if (output_.empty()) return;
    const WinMmPiece& piece = output_.front();
    MMRESULT result = MMSYSERR_NOERROR;
    if (!piece.isLong) {
      result = midiOutShortMsg(out_, piece.shortMessage);
    } else {
      if (!outBuffer_) outBuffer_ = std::make_unique<OutBuffer>();
      MIDIHDR& header = outBuffer_->header;
      outBuffer_->data = piece.bytes;
      header = MIDIHDR{};
      header.lpData = outBuffer_->data.data();
      header.dwBufferLength = static_cast<DWORD>(outBuffer_->data.size());
      header.dwBytesRecorded = header.dwBufferLength;
      result = midiOutPrepareHeader(out_, &header, sizeof header);
      if (result == MMSYSERR_NOERROR) {
        outDone_ = false;
        result = midiOutLongMsg(out_, &header, sizeof header);
        if (result == MMSYSERR_NOERROR) {
          outBusy_ = true;
          outDueBy_ = std::chrono::steady_clock::now() + static_cast<long>(header.dwBufferLength) * midi::kByteTime +
                      kPortWaitBound;
        } else {
          midiOutUnprepareHeader(out_, &header, sizeof header);
        }
      }
    }
    if (result == MIDIERR_NOTREADY) return;  // the driver is busy: the piece goes later
    if (result != MMSYSERR_NOERROR) {
      fail();  // MMSYSERR_NODRIVER once the interface has gone
      return;
    }
    outputBytes_ -= piece.isLong ? piece.bytes.size() : 1;
    output_.pop_front();
  }
}

void WinMmStream::fail() {
  failed_ = true;
  input_.clear();
  output_.clear();
  outputBytes_ = 0;
}

bool WinMmStream::canWrite() {
  flush();
  return !failed_ && !outBusy_ && output_.empty();
}

void WinMmStream::write(std::string_view bytes) {
  if (failed()) return;
  bytes = bytes.substr(0, kMaxPendingOutput - std::min(kMaxPendingOutput, outputBytes_));
  std::vector<WinMmPiece> pieces;
  framing_.take(bytes, pieces);
  for (auto& piece : pieces) {
    outputBytes_ += piece.isLong ? piece.bytes.size() : 1;
    output_.push_back(std::move(piece));
  }
  flush();
}

bool WinMmStream::hasInput() {
  if (input_.empty()) receive();
  return !input_.empty();
}

std::size_t WinMmStream::inputWaiting() {
  receive();
  return input_.size();
}

std::uint8_t WinMmStream::read() {
  if (!hasInput()) return 0xFF;
  const std::uint8_t byte = input_.front();
  input_.pop_front();
  return byte;
}

void WinMmStream::waitForInput(Clock::Duration limit) {
  if (hasInput()) return;
  flush();  // bytes held back go out while the answer to them is awaited
  wait(limit);
  flush();
}

void WinMmStream::waitForOutput(Clock::Duration limit) {
  flush();
  if (!failed_ && !outBusy_ && output_.empty()) return;
  wait(limit);
  flush();
}

void WinMmStream::wait(Clock::Duration limit) {
  if (limit <= Clock::Duration::zero()) return;
  // Whole milliseconds, rounded up: a wait cut short would only spin.
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(limit).count();
  const FineTimer timer;
  if (failed()) {
    Sleep(static_cast<DWORD>(milliseconds));  // nothing will set the event
    return;
  }
  WaitForSingleObject(event_, static_cast<DWORD>(std::min<long long>(milliseconds, INFINITE - 1)));
}

}  // namespace vorquill
