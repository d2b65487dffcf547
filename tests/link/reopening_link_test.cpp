/*
 * Checks that ReopeningLink swaps a vanished MIDI device for a new one only when reopenIfGone() is
 * called and the device reports failure. Fixture gives the link a fake stream and an opener that
 * counts its calls and can refuse, while `current` follows the newest stream so a test can unplug
 * it and read what it got. The last test uses Cable instead, which loses its connection in the
 * middle of a dump while one SimulatedK1 lives on behind both cables. Time comes from a manual
 * clock, so waits can be measured exactly.
 */
#include "link/reopening_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "k1/sysex.h"
#include "k1/transfer.h"
#include "midi/mpu401.h"
#include "sim/simulated_k1.h"
#include "support/library_fixture.h"
#include "support/manual_clock.h"

namespace vorquill {
namespace {

using namespace std::chrono_literals;

// A device that works until the test pulls it out.
class PluggedStream final : public MidiStream {
 public:
  explicit PluggedStream(int number) : id(number) {}
  bool canWrite() override { return true; }
  void write(std::string_view bytes) override { written += bytes; }
  bool hasInput() override {
    ++inputChecks;
    return false;
  }
  std::uint8_t read() override { return 0xFF; }
  bool failed() override { return *unplugged; }

  int id;
  Bytes written;
  int inputChecks = 0;
  std::shared_ptr<bool> unplugged = std::make_shared<bool>(false);
};

struct Fixture {
  Fixture() {
    auto first = std::make_unique<PluggedStream>(1);
    current = first.get();
    // The opener captures `this`, so a Fixture has to stay where it was built.
    link = std::make_unique<ReopeningLink>(
        std::move(first),
        [this]() -> std::unique_ptr<MidiStream> {
          ++reopens;
          if (!pluggedIn) return nullptr;
          // The number goes up only when a device is really opened, while `reopens` also counts
          // refusals. The first stream took 1, so the first replacement gets 2.
          auto next = std::make_unique<PluggedStream>(++opened);
          current = next.get();
          return next;
        },
        clock);
  }
  // What the MPU-401 core sends in UART mode, as a send does.
  void sendData(const Bytes& bytes) {
    Mpu401 mpu(*link, clock);
    mpu.mpuCommand(mpuReset);
    mpu.mpuCommand(mpuUartMode);
    mpu.mpuSendBytes(bytes);
  }

  // Declared before `link`, so it is destroyed after the link that was built with it.
  testing::ManualClock clock;
  PluggedStream* current = nullptr;
  std::unique_ptr<ReopeningLink> link;
  bool pluggedIn = true;
  int reopens = 0;
  int opened = 1;
};

TEST(ReopeningLink, KeepsALiveDeviceAndOpensAGoneOneAgainAtTheNextSend) {
  Fixture f;
  f.link->reopenIfGone();
  EXPECT_EQ(f.reopens, 0) << "a live device is kept";
  EXPECT_GT(f.current->inputChecks, 0) << "a hang-up while idle is looked for";
  f.sendData("\xC0\x05");
  // Equality also shows that the reset and UART mode commands put no bytes into the stream.
  EXPECT_EQ(f.current->written, "\xC0\x05");

  *f.current->unplugged = true;
  f.link->reopenIfGone();
  EXPECT_EQ(f.reopens, 1);
  EXPECT_EQ(f.current->id, 2);
  f.sendData("\xC0\x06");
  EXPECT_EQ(f.current->written, "\xC0\x06") << "the new device gets the next send";
}

TEST(ReopeningLink, ADeviceThatStaysGoneReadsAsNoCardAndSleepsOutItsWaits) {
  Fixture f;
  *f.current->unplugged = true;
  f.pluggedIn = false;
  f.link->reopenIfGone();
  // 0xFF has both status bits set: bit 7 says no byte waits, bit 6 says there is no room to send.
  // That is why the send further down runs into its timeout.
  EXPECT_EQ(f.link->readPort(mpuStatusPort), 0xFF);
  EXPECT_EQ(f.link->readPort(mpuDataPort), 0xFF);
  const auto before = f.clock.slept();
  f.link->waitForOutput(300ms);
  f.link->waitForInput(200ms, 1);
  EXPECT_EQ(f.clock.slept() - before, 500ms) << "nothing can end the waits early";
  Mpu401 mpu(*f.link, f.clock);
  EXPECT_THROW(mpu.mpuSendBytes("\xC0\x05"), MidiInterfaceTimeout);

  f.link->reopenIfGone();
  // One call before the port reads and one here make 2, so the reads, the waits and the failed
  // send did not call the opener themselves.
  EXPECT_EQ(f.reopens, 2) << "asked again at every send";
  f.pluggedIn = true;
  f.link->reopenIfGone();
  EXPECT_EQ(f.reopens, 3);
  f.sendData("\xC0\x07");
  EXPECT_EQ(f.current->written, "\xC0\x07") << "plugged in again";
}

// The cable of an interface to a K1 that stays: pulled out once `left`
// bytes have gone through it, with what had reached the K1 kept there.
class Cable final : public MidiStream {
 public:
  Cable(SimulatedK1& k1, Clock& clock, std::size_t left) : k1_(k1), clock_(clock), left_(left) {}
  bool canWrite() override { return !failed() && k1_.canWrite(); }
  void write(std::string_view bytes) override {
    // A write that crosses the limit is split: with 1 byte left, a write of 3 passes 1 on and
    // loses the other 2 without an error.
    const std::size_t through = std::min(bytes.size(), left_);
    k1_.write(bytes.substr(0, through));
    left_ -= through;
  }
  bool hasInput() override { return !failed() && k1_.hasInput(); }
  std::uint8_t read() override { return failed() ? 0xFF : k1_.read(); }
  // Turns true with the very byte that uses up the allowance, so that byte still arrives but no
  // answer to it can be read.
  bool failed() override { return left_ == 0; }
  // Once failed, the whole limit is slept on the clock. Returning at once would leave manual time
  // standing still for a caller that counts on the wait.
  void waitForInput(Clock::Duration limit) override { failed() ? clock_.sleepFor(limit) : k1_.waitForInput(limit); }
  void waitForOutput(Clock::Duration limit) override { failed() ? clock_.sleepFor(limit) : k1_.waitForOutput(limit); }

 private:
  SimulatedK1& k1_;
  Clock& clock_;
  std::size_t left_;
};

TEST(ReopeningLink, ADumpCutOffByAnInterfaceThatWentAwaySpoilsNotTheNextOne) {
  testing::ManualClock clock;
  // Each reading moves time on by 1 us, so a loop that only polls the clock still reaches its
  // limit.
  clock.setStepPerReading(1us);
  // Outlives both cables, which hold references to it, and so keeps the half-received dump for the
  // second send to meet.
  SimulatedK1 k1(clock);
  // The program change and 48 bytes of the dump reach the K1.
  ReopeningLink link(
      std::make_unique<Cable>(k1, clock, 50),
      [&]() -> std::unique_ptr<MidiStream> { return std::make_unique<Cable>(k1, clock, SIZE_MAX); }, clock);
  const Bytes cut = testing::fixtureRecord("Cut");
  const Bytes next = testing::fixtureRecord("Next");
  EXPECT_TRUE(sendSingle(link, clock, cut, Destination{1, 0}).interfaceTimedOut);
  link.reopenIfGone();
  const SendOutcome outcome = sendSingle(link, clock, next, Destination{1, 1});
  // The length is given because the text holds zero bytes: without it the string would end after
  // F0 40.
  EXPECT_EQ(outcome.replyText, Bytes("\xF0\x40\x00\x40\x00\x03\xF7", 7)) << "write complete";
  EXPECT_EQ(k1.k1().single(1), next);
  // The cut dump was neither stored as it stood nor completed by bytes of the next one.
  EXPECT_FALSE(k1.k1().single(0).has_value());
}

}  // namespace
}  // namespace vorquill
