// The WinMM link as both programs open it, through wine's real winmm against
// the test MIDI driver, whose K1 answers at the wire's pace: the MPU-401
// emulation over WinMmStream, reopened when the interface comes back.
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "host/midi_link.h"
#include "host/midi_platform.h"
#include "k1/exchange.h"
#include "k1/memory_transfer.h"
#include "k1/sysex.h"
#include "k1/transfer.h"
#include "k1_driver/k1_driver.h"
#include "midi/mpu401.h"
#include "sim/k1_model.h"
#include "sim/plausible_patches.h"

namespace vorquill {
namespace {

using namespace std::chrono_literals;

const std::string kName = "VQ-1 USB MIDI";

// The clock the programs sleep on, with 1 ms sleeps as Windows gives them
// once asked.
class FineClock final : public Clock {
 public:
  FineClock() { timeBeginPeriod(1); }
  ~FineClock() override { timeEndPeriod(1); }
  TimePoint now() override { return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now()); }
  void sleepFor(Duration duration) override { std::this_thread::sleep_for(duration); }
};

void useSettings(const char* settings) { SetEnvironmentVariableA(k1driver::kSettingsVariable, settings); }

Bytes byteString(const std::vector<std::uint8_t>& bytes) { return Bytes(bytes.begin(), bytes.end()); }

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class WinMmLink : public ::testing::Test {
 protected:
  void TearDown() override { useSettings(""); }
  double secondsSince(Clock::TimePoint start) { return std::chrono::duration<double>(clock.now() - start).count(); }

  // The record in `k1Program` as the K1 gives it back.
  Bytes readBack(PortIo& ports, int k1Program, int channel = 1) {
    K1Link link(ports, clock);
    if (!link.open()) return "no interface";
    const ProgramRead read = readProgram(link, channel, sysex::memoryOf(k1Program), sysex::numberOf(k1Program));
    if (read.problem != Problem::none) return "not read: " + read.detail;
    return read.dump.substr(sysex::kHeaderLength, sysex::kSingleDataLength);
  }

  void backUpEveryBank(const char* settings);

  FineClock clock;
};

TEST_F(WinMmLink, TheInterfaceIsListedChosenAndOpenedByNameOrNumber) {
  useSettings("");
  EXPECT_EQ(midiDeviceListing(),
            "MIDI devices found:\n"
            "  1  VQ-1 USB MIDI  MIDI IN and OUT\n"
            "MIDI IN ports, for --midi-in:\n"
            "  1  VQ-1 USB MIDI\n"
            "MIDI OUT ports, for --midi-out:\n"
            "  1  VQ-1 USB MIDI\n");
  EXPECT_EQ(chooseMidiDevice(std::nullopt, nullptr), kName) << "the one device there is";
  EXPECT_EQ(chooseMidiDevice(std::nullopt, "sim"), "sim");
  for (const std::string& device : {kName, std::string("1")}) {
    auto ports = openMidiLink(device, clock);
    const Bytes record = plausibleSingle("By " + device, 7);
    const SendOutcome sent = sendSingle(*ports, clock, record, {1, 5});
    EXPECT_EQ(sent.replyCode, 0x40) << device;
    EXPECT_EQ(readBack(*ports, 5), record) << device;
  }
}

// A driver that names its MIDI IN "MIDIIN2 (VQ-1)" and its MIDI OUT
// "MIDIOUT2 (VQ-1)": one interface, "VQ-1", chosen by itself, by its name,
// its number or either port's name; or its two ports given apart.
TEST_F(WinMmLink, AnInterfaceWhosePortsAreNamedApartIsOneDevice) {
  useSettings("numbered-names");
  EXPECT_EQ(midiDeviceListing(),
            "MIDI devices found:\n"
            "  1  VQ-1  MIDI IN and OUT\n"
            "MIDI IN ports, for --midi-in:\n"
            "  1  MIDIIN2 (VQ-1)\n"
            "MIDI OUT ports, for --midi-out:\n"
            "  1  MIDIOUT2 (VQ-1)\n");
  EXPECT_EQ(chooseMidiDevice(std::nullopt, nullptr), "VQ-1");
  int k1Program = 10;
  const auto sendsThrough = [&](std::unique_ptr<PortIo> ports, const std::string& what) {
    const Bytes record = plausibleSingle("Via " + what.substr(0, 6), static_cast<std::uint32_t>(k1Program));
    EXPECT_EQ(sendSingle(*ports, clock, record, {1, k1Program}).replyCode, 0x40) << what;
    EXPECT_EQ(readBack(*ports, k1Program), record) << what;
    ++k1Program;
  };
  for (const std::string device : {"VQ-1", "1", "MIDIOUT2 (VQ-1)"}) sendsThrough(openMidiLink(device, clock), device);
  for (const auto& [in, out] : {std::pair{"MIDIIN2 (VQ-1)", "MIDIOUT2 (VQ-1)"}, std::pair{"1", "1"}}) {
    sendsThrough(openChosenMidiLink(MidiChoice{std::nullopt, std::string(in), std::string(out)}, nullptr, clock),
                 std::string(in) + " / " + out);
  }
  try {
    openChosenMidiLink(MidiChoice{std::nullopt, std::string("MIDIOUT2 (VQ-1)"), std::string("1")}, nullptr, clock);
    FAIL() << "opened an out port's name as MIDI IN";
  } catch (const MidiLinkError& error) {
    EXPECT_TRUE(has(error.what(),
                    "unknown MIDI IN port \"MIDIOUT2 (VQ-1)\": Windows shows no MIDI IN port of that "
                    "name"))
        << error.what();
  }
}

// A one-program dump to a location of every bank is written and read back
// the same; the program change after it reaches the K1 as a short message.
TEST_F(WinMmLink, ADumpToEachBankIsWrittenAndTheLocationSelected) {
  useSettings("channel=3");
  for (const int k1Program : {0, 31, 32, 63, 64, 95, 96, 127}) {
    const Bytes record = plausibleSingle("Bank " + std::to_string(k1Program), static_cast<std::uint32_t>(k1Program));
    {
      auto ports = openMidiLink(kName, clock);
      const SendOutcome sent = sendSingle(*ports, clock, record, {3, k1Program});
      EXPECT_EQ(sent.replyCode, 0x40) << k1Program;
      EXPECT_EQ(sent.replyText, byteString({0xF0, 0x40, 0x02, 0x40, 0x00, 0x03, 0xF7})) << k1Program;
      EXPECT_EQ(readBack(*ports, k1Program, 3), record) << k1Program;
    }
    // The K1 stays plugged in between opens: its last program change is the
    // destination, as the text-mode program has always sent it (0-127).
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    DWORD program = 0;
    EXPECT_EQ(midiOutMessage(out, k1driver::kLastProgramChange, reinterpret_cast<DWORD_PTR>(&program), 0),
              MMSYSERR_NOERROR);
    EXPECT_EQ(program, static_cast<DWORD>(k1Program)) << k1Program;
    midiOutClose(out);
  }
}

// Refusals come back as the K1's answer codes; a K1 that never answers is
// waited for the whole reply budget, no less, and no more than a little.
TEST_F(WinMmLink, TheK1AnswersAsItIsSetUp) {
  const struct {
    const char* settings;
    int k1Program;
    int code;
  } cases[] = {
      {"protect", 0, 0x42},
      {"nocard", 64, 0x43},
      {"nocard", 63, 0x40},
      {"silent", 0, 0},
  };
  for (const auto& c : cases) {
    useSettings(c.settings);
    auto ports = openMidiLink(kName, clock);
    const auto start = clock.now();
    const SendOutcome sent = sendSingle(*ports, clock, plausibleSingle("Fault", 3), {1, c.k1Program});
    const double seconds = secondsSince(start);
    EXPECT_FALSE(sent.interfaceTimedOut) << c.settings;
    EXPECT_EQ(sent.replyCode, c.code) << c.settings << " " << c.k1Program;
    if (c.code == 0) {
      EXPECT_EQ(sent.replyText, "") << c.settings;
      EXPECT_GE(seconds, 0.934) << "the budget is waited out";
      EXPECT_LT(seconds, 2.5) << "and then given up";
    }
  }
}

// The reply budget starts once the driver says the dump has left the wire
// (MOM_DONE), not when midiOutLongMsg was called: a silent K1 is waited for
// the whole budget after its dump.
TEST_F(WinMmLink, TheReplyBudgetRunsFromTheEndOfTheDumpOnTheWire) {
  useSettings("silent");
  {
    auto ports = openMidiLink(kName, clock);
    EXPECT_EQ(sendSingle(*ports, clock, plausibleSingle("Quiet", 3), {1, 0}).replyCode, 0);
  }
  HMIDIOUT out = nullptr;
  ASSERT_EQ(midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  DWORD quiet = 0;
  EXPECT_EQ(midiOutMessage(out, k1driver::kQuietAfterDump, reinterpret_cast<DWORD_PTR>(&quiet), 0), MMSYSERR_NOERROR);
  midiOutClose(out);
  // The budget is 18 ticks of the PC's timer, 0.98866 s; without the done
  // notice the dump's own wire time (31 ms) would come off it.
  EXPECT_GE(quiet, 980000u) << "microseconds between the dump and the next program change";
  EXPECT_LT(quiet, 2000000u);
}

// A driver that keeps what was queued when the interface went, until the
// port is reset, and will not close the port before: the link gives the
// interface up all the same, and once it is back opens it again.
TEST_F(WinMmLink, AnInterfaceWhoseDriverKeepsTheBuffersIsOpenedAgainOnceBack) {
  useSettings("unplug-after=99,keeps-buffers,back-after=1500");  // as the dump has crossed
  auto ports = openMidiLink(kName, clock);
  const auto start = clock.now();
  EXPECT_TRUE(sendSingle(*ports, clock, plausibleSingle("Kept", 4), {1, 2}).interfaceTimedOut);
  while (secondsSince(start) < 6.0) {
    ports->reopenIfGone();
    if (ports->readPort(mpuStatusPort) != 0xFF) break;
    clock.sleepFor(100ms);
  }
  const Bytes next = plausibleSingle("Again", 5);
  EXPECT_EQ(sendSingle(*ports, clock, next, {1, 3}).replyCode, 0x40);
  EXPECT_EQ(readBack(*ports, 3), next);
}

// A block backup: every block of the internal memory and of the card as the
// K1 holds it, checksums checked, through the queued input buffers; a
// merger's clock bytes, which come as short messages in the middle of the
// blocks, are left out.
TEST_F(WinMmLink, ABlockBackupReadsEveryBankAsTheK1HoldsIt) {
  for (const char* settings : {"channel=2", "channel=2,clock=2"}) {
    SCOPED_TRACE(settings);
    backUpEveryBank(settings);
  }
}

void WinMmLink::backUpEveryBank(const char* settings) {
  useSettings(settings);
  auto ports = openMidiLink(kName, clock);
  K1Link link(*ports, clock);
  ASSERT_TRUE(link.open());
  const FoundK1 found = findK1(link);
  EXPECT_EQ(found.channels, std::vector<int>{2});
  const auto banks = backupBanks(true);
  const BankRead read = readBanks(link, 2, banks);
  ASSERT_EQ(read.problem, Problem::none) << read.detail;
  ASSERT_EQ(read.blocks.size(), banks.size());
  K1Settings onChannel2;
  onChannel2.channel = 2;
  const K1Model k1(onChannel2);  // as the driver's K1 started
  for (std::size_t b = 0; b < banks.size(); ++b) {
    const Bytes& block = read.blocks[b];
    ASSERT_EQ(block.size(), sysex::blockLength(banks[b].bank)) << bankName(banks[b]);
    if (banks[b].bank == sysex::kMultiBank) continue;
    for (int i = 0; i < sysex::kRecordsPerBlock; ++i) {
      const int slot = banks[b].memory * 64 + (banks[b].bank == 0 ? 0 : 32) + i;
      EXPECT_EQ(block.substr(sysex::kHeaderLength + static_cast<std::size_t>(i) * 88, 87), k1.singleRecord(slot))
          << bankName(banks[b]) << " " << i;
    }
  }
}

// MIM_DATA's short messages reach the byte queue as their bytes: a
// merger's clock, read at the data port in UART mode.
TEST_F(WinMmLink, ShortMessagesComeInAsTheirBytes) {
  useSettings("clock=2");
  auto ports = openMidiLink(kName, clock);
  ports->writePort(mpuCommandPort, mpuUartMode);
  EXPECT_EQ(ports->readPort(mpuDataPort), 0xFE) << "the acknowledge";
  clock.sleepFor(100ms);
  Bytes in;
  while (!(ports->readPort(mpuStatusPort) & mpuInputEmpty) && in.size() < 1000) {
    in += static_cast<char>(ports->readPort(mpuDataPort));
  }
  EXPECT_GE(in.size(), 5u) << "50 clocks are due";
  EXPECT_EQ(in.find_first_not_of('\xF8'), std::string::npos);
  ports->writePort(mpuCommandPort, mpuReset);
}

// The interface goes away after a dump or in the middle of one and comes
// back: the send is the interface's fault, and the next one opens it again
// by its name and finds the K1 as it was. A dump cut off is left
// unfinished at the K1, and the next send's first byte ends it.
TEST_F(WinMmLink, AnInterfaceThatComesBackIsOpenedAgain) {
  const Bytes gone = plausibleSingle("Gone", 4);
  const Bytes asItWas = K1Model().singleRecord(2);
  const struct {
    const char* settings;
    const Bytes& held;  // in the location of the send that went
  } cases[] = {
      {"unplug-after=99,back-after=2500", gone},     // the program change and the dump cross
      {"unplug-after=50,back-after=2500", asItWas},  // half of the dump
  };
  for (const auto& c : cases) {
    useSettings(c.settings);
    auto ports = openMidiLink(kName, clock);
    const auto start = clock.now();
    EXPECT_TRUE(sendSingle(*ports, clock, gone, {1, 2}).interfaceTimedOut) << c.settings;
    ports->reopenIfGone();
    ASSERT_LT(secondsSince(start), 2.5) << c.settings;
    EXPECT_EQ(ports->readPort(mpuStatusPort), 0xFF) << c.settings << ": not back yet";
    while (ports->readPort(mpuStatusPort) == 0xFF && secondsSince(start) < 6.0) {
      clock.sleepFor(100ms);
      ports->reopenIfGone();
    }
    const Bytes next = plausibleSingle("Again", 5);
    EXPECT_EQ(sendSingle(*ports, clock, next, {1, 3}).replyCode, 0x40) << c.settings;
    EXPECT_EQ(readBack(*ports, 3), next) << c.settings;
    EXPECT_EQ(readBack(*ports, 2), c.held) << c.settings;
  }
}

TEST_F(WinMmLink, AnInterfaceThatIsNotThereIsAClearErrorNamingIt) {
  useSettings("unplugged");
  try {
    openMidiLink(kName, clock);
    FAIL() << "opened";
  } catch (const MidiLinkError& error) {
    const std::string text = error.what();
    EXPECT_TRUE(has(text, "\"VQ-1 USB MIDI\"")) << text;
    EXPECT_TRUE(has(text, "plugged in")) << text;
    EXPECT_EQ(text.substr(text.size() - std::string(kListMidiHint).size()), kListMidiHint) << text;
  }
  try {
    chooseMidiDevice(std::nullopt, nullptr);
    FAIL() << "chose a device";
  } catch (const MidiLinkError& error) {
    EXPECT_TRUE(has(error.what(), "no MIDI device found (asked Windows for its MIDI IN and OUT ports)"))
        << error.what();
  }
  EXPECT_EQ(midiDeviceListing(), "No MIDI devices found (asked Windows for its MIDI IN and OUT ports).\n");
}

TEST_F(WinMmLink, AnUnknownNameSaysWhatItCanBe) {
  useSettings("");
  for (const char* device : {"vq-1 usb midi", "VQ-1", "2", "simm"}) {
    try {
      openMidiLink(device, clock);
      FAIL() << device << " opened";
    } catch (const MidiLinkError& error) {
      const std::string text = error.what();
      EXPECT_TRUE(has(text, "unknown MIDI device \"" + std::string(device) + "\"")) << text;
      EXPECT_TRUE(has(text, "sim, sim:protect")) << text;
      EXPECT_EQ(text.substr(text.size() - std::string(kListMidiHint).size()), kListMidiHint) << text;
    }
  }
}

TEST_F(WinMmLink, APortInUseIsRefusedNamingIt) {
  useSettings("");
  auto first = openMidiLink(kName, clock);
  try {
    openMidiLink(kName, clock);
    FAIL() << "opened twice";
  } catch (const MidiLinkError& error) {
    EXPECT_TRUE(has(error.what(), "cannot open MIDI device \"VQ-1 USB MIDI\"")) << error.what();
    EXPECT_TRUE(has(error.what(), "another program is using it")) << error.what();
  }
}

// The interface goes away during a backup, while a request goes out or in
// the middle of a block coming in: the blocks that came whole are kept and
// the run ends with the interface's fault, at once; the link reads as no
// card at all until the interface is back, then opens it again by its name
// and works.
TEST_F(WinMmLink, AnInterfaceUnpluggedMidBackupFailsThenIsReopened) {
  const struct {
    const char* settings;
    std::size_t blocks;  // kept
  } cases[] = {
      {"unplug-after=20", 2},           // two requests of 9 bytes go, the third is cut off
      {"unplug-after-answer=4325", 1},  // the first block, then half the second
  };
  for (const auto& c : cases) {
    useSettings(c.settings);
    auto ports = openMidiLink(kName, clock);
    {
      K1Link link(*ports, clock);
      ASSERT_TRUE(link.open());
      const auto start = clock.now();
      const BankRead read = readBanks(link, 1, backupBanks(false));
      EXPECT_EQ(read.problem, Problem::interfaceTimedOut) << c.settings << ": " << read.detail;
      EXPECT_EQ(read.blocks.size(), c.blocks) << c.settings;
      EXPECT_EQ(read.failedBank, c.blocks) << c.settings;
      EXPECT_LT(secondsSince(start), 4.0) << c.settings << ": no hang";
    }
    ports->reopenIfGone();  // still gone
    EXPECT_EQ(ports->readPort(mpuStatusPort), 0xFF) << c.settings;
    useSettings("");  // plugged in again (another K1)
    ports->reopenIfGone();
    const Bytes record = plausibleSingle("Back", 9);
    EXPECT_EQ(sendSingle(*ports, clock, record, {1, 1}).replyCode, 0x40) << c.settings;
    EXPECT_EQ(readBack(*ports, 1), record) << c.settings;
  }
}

}  // namespace
}  // namespace vorquill
