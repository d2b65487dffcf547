#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "k1/sysex.h"
#include "librarian/base/command_io.h"
#include "link/mpu401_emulation.h"
#include "sim/simulated_k1.h"
#include "support/manual_clock.h"

namespace vorquill::testing {

// A simulated K1 at the wire's rate that lives across runs of the tool in
// process, on the test's clock: each run opens a link to it (an MPU-401
// emulation in front of it), so that what one run wrote the next one
// reads. It records every write the interface hands to the wire, with its
// time, and can spoil the next long block dump on its way as a cheap
// interface does with a message sent whole.
class KeptK1 {
 public:
  struct Write {
    Clock::TimePoint at;
    Bytes bytes;
  };

  explicit KeptK1(ManualClock& clock, K1Settings settings = {}) : clock_(clock), k1_(clock, settings) {}
  KeptK1(const KeptK1&) = delete;
  KeptK1& operator=(const KeptK1&) = delete;

  // For runLibraryToolOn: the link a run opens, whatever its device name.
  tool::LinkOpener opener() {
    return [this](const std::string&, Clock& clock) -> std::unique_ptr<PortIo> {
      return std::make_unique<Mpu401Emulation>(std::make_unique<Wire>(*this), clock);
    };
  }

  const K1Model& model() { return k1_.k1(); }
  const std::vector<Write>& writes() const { return writes_; }
  Bytes wire() const {
    Bytes bytes;
    for (const Write& write : writes_) bytes += write.bytes;
    return bytes;
  }
  // The next single block dump reaches the K1 with its last record changed
  // (and that record's checksum made to match): the K1 takes it and answers
  // "write complete".
  void spoilNextBlock() { spoilBlock_ = true; }

 private:
  // The record a spoiled block has changed: its first byte, and where in
  // it the change is.
  static constexpr std::size_t kLastRecord = sysex::kHeaderLength + 31 * (sysex::kSingleDataLength + 1);
  static constexpr std::size_t kChanged = 20;

  // Each byte on its way to the K1, as the block it may be part of.
  void spoil(char& byte) {
    if (byte == '\xF0') message_.clear();
    message_ += byte;
    const bool block = message_.size() > sysex::kNumberOffset && spoilBlock_ &&
                       sysex::identify(message_).kind == sysex::Kind::singleBlockDump;
    if (!block) return;
    if (message_.size() == kLastRecord + kChanged + 1) byte = message_.back() = static_cast<char>(byte ^ 0x01);
    if (message_.size() == kLastRecord + sysex::kSingleDataLength + 1) {
      byte = message_.back() =
          static_cast<char>(sysex::checksum(std::string_view(message_).substr(kLastRecord, sysex::kSingleDataLength)));
      spoilBlock_ = false;
    }
  }

  // The run's end of the cable.
  class Wire final : public MidiStream {
   public:
    explicit Wire(KeptK1& k1) : k1_(k1) {}
    bool canWrite() override { return k1_.k1_.canWrite(); }
    void write(std::string_view bytes) override {
      k1_.writes_.push_back({k1_.clock_.now(), Bytes(bytes)});
      Bytes sent(bytes);
      for (char& byte : sent) k1_.spoil(byte);
      k1_.k1_.write(sent);
    }
    bool hasInput() override { return k1_.k1_.hasInput(); }
    std::uint8_t read() override { return k1_.k1_.read(); }
    bool failed() override { return false; }
    void waitForInput(Clock::Duration limit) override { k1_.k1_.waitForInput(limit); }
    void waitForOutput(Clock::Duration limit) override { k1_.k1_.waitForOutput(limit); }

   private:
    KeptK1& k1_;
  };

  ManualClock& clock_;
  SimulatedK1 k1_;
  std::vector<Write> writes_;
  bool spoilBlock_ = false;
  Bytes message_;  // the bytes of the message on its way, as they reach the K1
};

}  // namespace vorquill::testing
