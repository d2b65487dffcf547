#include "link/mpu401_emulation.h"

#include "midi/midi_status.h"
#include "midi/mpu401.h"

namespace vorquill {
namespace {

constexpr std::uint8_t kAcknowledge = 0xFE;
constexpr std::uint8_t kAbsent = 0xFF;  // what a port without a card reads
constexpr std::uint8_t kUndefinedStatusBits = 0x3F;
// An acknowledge queue of a real card is a few bytes; more acknowledges
// than this are lost.
constexpr int kMaxAcknowledges = 16;
// Bytes dropped per port access at most, so a flood cannot hold a read.
constexpr int kMaxDropPerAccess = 4096;

}  // namespace

Mpu401Emulation::~Mpu401Emulation() {
  if (alive()) handOn();
}

bool Mpu401Emulation::alive() {
  if (!dead_ && stream_->failed()) dead_ = true;
  return !dead_;
}

std::uint8_t Mpu401Emulation::readPort(std::uint16_t port) {
  if (!alive()) return kAbsent;
  if (!uart_) dropInput();
  if (port == mpuStatusPort) {
    const bool waiting = acknowledges_ > 0 || (uart_ && pending_.empty() && stream_->hasInput());
    const bool busy = !stream_->canWrite();
    if (!alive()) return kAbsent;
    return static_cast<std::uint8_t>(kUndefinedStatusBits | (waiting ? 0 : mpuInputEmpty) | (busy ? mpuOutputBusy : 0));
  }
  if (port != mpuDataPort) return kAbsent;
  if (acknowledges_ > 0) {
    --acknowledges_;
    return kAcknowledge;
  }
  if (!uart_ || !stream_->hasInput()) return kAbsent;
  const std::uint8_t byte = stream_->read();
  return alive() ? byte : kAbsent;
}

void Mpu401Emulation::writePort(std::uint16_t port, std::uint8_t value) {
  if (!alive()) return;
  if (port == mpuCommandPort) {
    handOn();  // what was sent in UART mode goes before the command
    command(value);
  } else if (port == mpuDataPort && uart_) {
    pending_ += static_cast<char>(value);
    framer_.take(value);
    if (framer_.betweenMessages() || pending_.size() >= kBufferSize) handOn();
  }
}

// A stream that has failed sleeps out the wait itself: nothing will wake it.
void Mpu401Emulation::waitForInput(Clock::Duration limit, std::size_t expected) {
  handOn();  // an answer can only come to what has gone out
  if (!alive()) {
    stream_->waitForInput(limit);
    return;
  }
  // An acknowledge is there already; outside UART mode input is dropped.
  if (acknowledges_ > 0 || !uart_) return;
  if (expected <= 1) {
    stream_->waitForInput(limit);
    return;
  }
  if (stream_->hasInput()) return;  // what is there is read first
  const auto start = clock_.now();
  stream_->waitForInput(limit);
  // Woken by the first of them, or by the limit: the others come a byte
  // time apart at best.
  const std::size_t batch = std::min(expected, kInputBatch);
  const std::size_t waiting = std::max<std::size_t>(stream_->inputWaiting(), 1);
  if (waiting >= batch) return;
  const Clock::Duration nap =
      std::min<Clock::Duration>(limit - (clock_.now() - start), static_cast<long>(batch - waiting) * midi::kByteTime);
  if (nap > Clock::Duration::zero() && alive()) clock_.sleepFor(nap);
}

void Mpu401Emulation::waitForOutput(Clock::Duration limit) {
  handOn();
  stream_->waitForOutput(limit);
}

void Mpu401Emulation::handOn() {
  if (pending_.empty()) return;
  stream_->write(pending_);
  pending_.clear();
}

void Mpu401Emulation::command(std::uint8_t value) {
  if (value == mpuReset) {
    dropInput();
    acknowledges_ = 0;
    if (uart_) {
      uart_ = false;  // Roland: no acknowledge when the reset leaves UART mode
    } else {
      acknowledge();
    }
    return;
  }
  if (uart_) return;  // UART mode knows no other command
  if (value == mpuUartMode) {
    dropInput();
    uart_ = true;
    framer_.reset();
  }
  acknowledge();
}

void Mpu401Emulation::acknowledge() {
  if (acknowledges_ < kMaxAcknowledges) ++acknowledges_;
}

void Mpu401Emulation::dropInput() {
  for (int i = 0; i < kMaxDropPerAccess && stream_->hasInput(); ++i) stream_->read();
}

}  // namespace vorquill
