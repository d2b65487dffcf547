// One contract for every PortIo that can run here, driven by the program's
// own send: reset, UART mode, program change, dump, answer, program change,
// reset.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "host/midi_link.h"
#include "host/posix/midi/midi_device.h"
#include "host/posix/steady_clock.h"
#include "k1/transfer.h"
#include "link/mpu401_emulation.h"
#include "midi/mpu401.h"
#include "sim/simulated_k1.h"
#include "support/library_fixture.h"
#include "support/manual_clock.h"
#include "support/pty_k1.h"

namespace vorquill {
namespace {

using namespace std::chrono_literals;
using testing::fixtureRecord;

constexpr int kChannel = 1;

// A backend opened for one test, with a view of the K1 behind it.
struct OpenLink {
  std::unique_ptr<Clock> clock;
  std::unique_ptr<testing::PtyK1> far;  // when the K1 is across a pseudo-terminal
  std::unique_ptr<PortIo> ports;
  // Lets bytes still on their way reach the K1 (`sent` in all so far).
  std::function<void(std::size_t sent)> settle;
  std::function<std::optional<Bytes>(int slot)> single;
  std::function<std::optional<int>()> programChange;
};

struct Backend {
  std::string name;
  std::function<OpenLink()> open;
  int internalAnswer;  // 0: nothing comes back
  int cardAnswer;
  bool keepsInternal;
  bool keepsCard;
};

OpenLink simulated(const std::string& name) {
  OpenLink link;
  auto clock = std::make_unique<testing::ManualClock>();
  clock->setStepPerReading(1us);  // polling takes time
  testing::ManualClock& manual = *clock;
  link.ports = openMidiLink(name, manual);
  auto& k1 = dynamic_cast<SimulatedK1&>(dynamic_cast<Mpu401Emulation&>(*link.ports).stream());
  link.settle = [&manual](std::size_t) { manual.advance(10ms); };
  link.single = [&k1](int slot) { return k1.k1().single(slot); };
  link.programChange = [&k1] { return k1.k1().programChange(); };
  link.clock = std::move(clock);
  return link;
}

OpenLink acrossPty(const K1Settings& settings) {
  OpenLink link;
  link.clock = std::make_unique<SteadyClock>();  // a real thread answers, in real time
  link.far = std::make_unique<testing::PtyK1>(settings);
  testing::PtyK1& far = *link.far;
  link.ports =
      std::make_unique<Mpu401Emulation>(std::make_unique<MidiDevice>(far.slavePath(), far.slavePath()), *link.clock);
  link.settle = [&far](std::size_t sent) { far.waitForBytes(sent); };
  link.single = [&far](int slot) { return far.single(slot); };
  link.programChange = [&far] { return far.programChange(); };
  return link;
}

K1Settings protectedK1() {
  K1Settings settings;
  settings.memoryProtect = true;
  return settings;
}

const Backend kBackends[] = {
    {"sim", [] { return simulated("sim"); }, 0x40, 0x40, true, true},
    {"sim_protect", [] { return simulated("sim:protect"); }, 0x42, 0x42, false, false},
    {"sim_nocard", [] { return simulated("sim:nocard"); }, 0x40, 0x43, true, false},
    {"sim_silent", [] { return simulated("sim:silent"); }, 0, 0, true, true},
    {"pty", [] { return acrossPty(K1Settings{}); }, 0x40, 0x40, true, true},
    {"pty_protect", [] { return acrossPty(protectedK1()); }, 0x42, 0x42, false, false},
};

void PrintTo(const Backend& backend, std::ostream* out) { *out << backend.name; }

Bytes answer(int code) {
  if (code == 0) return Bytes();
  return Bytes{'\xF0', '\x40', '\x00', static_cast<char>(code), '\x00', '\x03', '\xF7'};
}

// A one-program single dump on channel 1 as it crosses the wire: memory ss
// (0 internal, 1 the card), number pp, the record, its checksum.
Bytes oneSingleDump(int ss, int pp, const Bytes& record, int checksum) {
  return Bytes{'\xF0', '\x40', '\x00', '\x20', '\x00', '\x03', static_cast<char>(ss), static_cast<char>(pp)} + record +
         static_cast<char>(checksum) + '\xF7';
}

class PortIoContract : public ::testing::TestWithParam<Backend> {
 protected:
  // One send of the program; returns the answer received.
  Bytes send(const Bytes& record, int k1Program) {
    const SendOutcome outcome = sendSingle(*link.ports, *link.clock, record, Destination{kChannel, k1Program});
    sent += 2 + 97 + 2;
    link.settle(sent);
    return outcome.replyText;
  }

  const Backend& backend = GetParam();
  OpenLink link = backend.open();
  std::size_t sent = 0;
};

TEST_P(PortIoContract, SendsToInternalAndCardAndGetsTheK1sAnswers) {
  SCOPED_TRACE(backend.name);
  const Bytes strings = fixtureRecord("Strings", 0x21);
  const Bytes piano = fixtureRecord("Piano", 0x42);
  EXPECT_EQ(send(strings, 5), answer(backend.internalAnswer));
  EXPECT_EQ(link.programChange(), 5);
  EXPECT_EQ(send(piano, 127), answer(backend.cardAnswer));
  EXPECT_EQ(link.programChange(), 127);
  EXPECT_EQ(link.single(5), backend.keepsInternal ? std::optional<Bytes>(strings) : std::nullopt);
  EXPECT_EQ(link.single(127), backend.keepsCard ? std::optional<Bytes>(piano) : std::nullopt);
  EXPECT_FALSE(link.single(6).has_value());
  if (link.far) {
    const Bytes received = link.far->received();
    // The location after the destination, the dump, the destination: IA6,
    // IA6's dump, IA6; then IA1 (after eD8), eD8's dump, eD8.
    EXPECT_EQ(received, Bytes("\xC0\x06", 2) + oneSingleDump(0, 5, strings, 0x5C) + Bytes("\xC0\x05", 2) +
                            Bytes("\xC0\x00", 2) + oneSingleDump(1, 63, piano, 0x16) + Bytes("\xC0\x7F", 2));
  }
}

// The K1 takes such a byte as the MIDI command it is, which breaks the dump
// off unanswered; the program change after the dump still reaches it.
TEST_P(PortIoContract, ARecordByteOf0x80OrMoreBreaksTheDumpOff) {
  SCOPED_TRACE(backend.name);
  Bytes record = fixtureRecord("Broken");
  record[30] = '\xC5';
  EXPECT_EQ(send(record, 3), "");
  EXPECT_FALSE(link.single(3).has_value());
  EXPECT_EQ(link.programChange(), 3);
}

// With a far end that can send on its own.
class PortIoAcrossAPty : public PortIoContract {};

TEST_P(PortIoAcrossAPty, InputBetweenSendsNeverReachesTheNextReply) {
  SCOPED_TRACE(backend.name);
  send(fixtureRecord("Bass"), 64);
  EXPECT_FALSE(link.ports->readPort(mpuStatusPort) & mpuOutputBusy) << "ready for the next send";
  // Stray bytes, even a whole answer, while the interface is out of UART mode.
  link.far->send(answer(0x43) + Bytes("\xFE\x12", 2));
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(link.ports->readPort(mpuStatusPort) & mpuInputEmpty);
  EXPECT_EQ(send(fixtureRecord("Pad"), 3), answer(backend.internalAnswer));
}

INSTANTIATE_TEST_SUITE_P(EveryBackend, PortIoContract, ::testing::ValuesIn(kBackends),
                         [](const ::testing::TestParamInfo<Backend>& test) { return test.param.name; });

std::vector<Backend> ptyBackends() {
  std::vector<Backend> backends;
  for (const Backend& backend : kBackends) {
    if (backend.name.rfind("pty", 0) == 0) backends.push_back(backend);
  }
  return backends;
}

INSTANTIATE_TEST_SUITE_P(PtyBackends, PortIoAcrossAPty, ::testing::ValuesIn(ptyBackends()),
                         [](const ::testing::TestParamInfo<Backend>& test) { return test.param.name; });

}  // namespace
}  // namespace vorquill
