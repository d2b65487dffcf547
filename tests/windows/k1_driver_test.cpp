// The test MIDI driver through wine's real winmm, used as a Windows program
// uses a MIDI interface: the ports found by the name Windows shows, SysEx
// out with midiOutLongMsg, program changes with midiOutShortMsg, input in
// several queued buffers, an event to wait on. At the far end a K1 that
// answers only once the request has crossed the wire.
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include "k1_driver/k1_driver.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cwchar>
#include <deque>
#include <optional>
#include <string>

#include "common/bytes.h"
#include "k1/location.h"
#include "k1/sysex.h"
#include "midi/midi_status.h"
#include "sim/k1_model.h"
#include "sim/plausible_patches.h"
#include "sim/simulated_k1.h"

namespace vorquill {
namespace {

using namespace std::chrono_literals;
using Time = std::chrono::steady_clock::time_point;
using std::chrono::steady_clock;

constexpr int kChannel = 1;

// The wire time of a number of bytes.
std::chrono::microseconds wire(std::size_t bytes) { return static_cast<long>(bytes) * midi::kByteTime; }

// How long after the first byte of a request left the computer its answer can
// have come back whole at the earliest.
std::chrono::microseconds earliestAnswer(std::size_t request, std::size_t answer) {
  return wire(request) + std::chrono::duration_cast<std::chrono::microseconds>(kK1AnswerDelay) + wire(answer);
}

void useSettings(const char* settings) { SetEnvironmentVariableA(k1driver::kSettingsVariable, settings); }

template <typename Caps, typename GetCount, typename GetCaps>
std::optional<UINT> portNamed(GetCount count, GetCaps caps) {
  for (UINT id = 0; id < count(); ++id) {
    Caps found{};
    if (caps(id, &found, sizeof found) == MMSYSERR_NOERROR && std::wcscmp(found.szPname, k1driver::kPortName) == 0) {
      return id;
    }
  }
  return std::nullopt;
}

std::optional<UINT> outPortNamed() { return portNamed<MIDIOUTCAPSW>(midiOutGetNumDevs, midiOutGetDevCapsW); }
std::optional<UINT> inPortNamed() { return portNamed<MIDIINCAPSW>(midiInGetNumDevs, midiInGetDevCapsW); }

// One SysEx message as it came in, and when its last buffer came back.
struct Received {
  Bytes bytes;
  bool whole = false;  // it ended with F7
  Time at{};
  std::vector<DWORD> bufferFills;  // bytes recorded in each buffer it came in
};

// The interface's two ports, opened by name, with input started into
// several queued buffers and an event for each direction.
class K1Ports {
 public:
  static constexpr std::size_t kBuffers = 4;
  static constexpr DWORD kBufferSize = 256;

  K1Ports() {
    inEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    outEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
  ~K1Ports() {
    close();
    CloseHandle(inEvent_);
    CloseHandle(outEvent_);
  }

  // Opens both ports by name and starts input; the first failing call's result.
  MMRESULT open() {
    const auto outId = outPortNamed();
    const auto inId = inPortNamed();
    if (!outId || !inId) return MMSYSERR_BADDEVICEID;
    MMRESULT result = midiOutOpen(&out_, *outId, reinterpret_cast<DWORD_PTR>(outEvent_), 0, CALLBACK_EVENT);
    if (result != MMSYSERR_NOERROR) return result;
    result = midiInOpen(&in_, *inId, reinterpret_cast<DWORD_PTR>(inEvent_), 0, CALLBACK_EVENT);
    if (result != MMSYSERR_NOERROR) return result;
    for (std::size_t i = 0; i < kBuffers; ++i) {
      MIDIHDR& header = headers_[i];
      header = MIDIHDR{};
      header.lpData = buffers_[i].data();
      header.dwBufferLength = kBufferSize;
      if ((result = midiInPrepareHeader(in_, &header, sizeof header)) != MMSYSERR_NOERROR) return result;
      if ((result = midiInAddBuffer(in_, &header, sizeof header)) != MMSYSERR_NOERROR) return result;
      queued_.push_back(i);
    }
    return midiInStart(in_);
  }

  // Ends input (the buffers come back), lets go of them, closes both ports.
  void close() {
    if (in_ != nullptr) {
      midiInReset(in_);
      for (MIDIHDR& header : headers_) {
        if (header.dwFlags & MHDR_PREPARED) {
          EXPECT_EQ(midiInUnprepareHeader(in_, &header, sizeof header), MMSYSERR_NOERROR);
        }
      }
      EXPECT_EQ(midiInClose(in_), MMSYSERR_NOERROR);
      in_ = nullptr;
      queued_.clear();
    }
    if (out_ != nullptr) {
      midiOutReset(out_);
      EXPECT_EQ(midiOutClose(out_), MMSYSERR_NOERROR);
      out_ = nullptr;
    }
  }

  HMIDIOUT out() const { return out_; }
  HMIDIIN in() const { return in_; }

  // midiOutLongMsg, then waits until the driver gives the buffer back. `sent`
  // is the moment before the call, `done` when the buffer came back.
  MMRESULT send(const Bytes& message, Time* sent = nullptr, Time* done = nullptr) {
    Bytes data = message;
    MIDIHDR header{};
    header.lpData = data.data();
    header.dwBufferLength = static_cast<DWORD>(data.size());
    MMRESULT result = midiOutPrepareHeader(out_, &header, sizeof header);
    if (result != MMSYSERR_NOERROR) return result;
    if (sent != nullptr) *sent = steady_clock::now();
    result = midiOutLongMsg(out_, &header, sizeof header);
    const Time limit = steady_clock::now() + wire(data.size()) + 5s;
    while (result == MMSYSERR_NOERROR && (header.dwFlags & MHDR_DONE) == 0 && steady_clock::now() < limit) {
      WaitForSingleObject(outEvent_, 50);
    }
    if (done != nullptr) *done = steady_clock::now();
    if (result == MMSYSERR_NOERROR) {
      EXPECT_TRUE(header.dwFlags & MHDR_DONE) << "the driver kept the buffer";
    }
    EXPECT_EQ(midiOutUnprepareHeader(out_, &header, sizeof header), MMSYSERR_NOERROR);
    return result;
  }

  // One program change on the K1's channel.
  MMRESULT programChange(int program) {
    return midiOutShortMsg(out_, midi::onChannel(midi::kProgramChange, kChannel) | static_cast<DWORD>(program) << 8);
  }

  // The next SysEx message, waiting for it until `limit` from now; each
  // buffer that comes back goes straight back into the queue.
  Received receive(std::chrono::milliseconds limit) {
    Received received;
    const Time end = steady_clock::now() + limit;
    for (;;) {
      while (!queued_.empty() && (headers_[queued_.front()].dwFlags & MHDR_DONE)) {
        const std::size_t index = queued_.front();
        queued_.pop_front();
        MIDIHDR& header = headers_[index];
        received.bytes.append(header.lpData, header.dwBytesRecorded);
        received.bufferFills.push_back(header.dwBytesRecorded);
        received.at = steady_clock::now();
        if (midiInAddBuffer(in_, &header, sizeof header) == MMSYSERR_NOERROR) queued_.push_back(index);
        if (!received.bytes.empty() && received.bytes.back() == static_cast<char>(midi::kSysexEnd)) {
          received.whole = true;
          return received;
        }
      }
      const auto now = steady_clock::now();
      if (now >= end) return received;
      WaitForSingleObject(inEvent_,
                          static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(end - now).count()));
    }
  }

  // Sends a request and takes its answer: the answer, and the time from
  // the request's first byte to the answer's last.
  std::pair<Received, steady_clock::duration> exchange(const Bytes& request, std::chrono::milliseconds limit) {
    Time sent;
    EXPECT_EQ(send(request, &sent), MMSYSERR_NOERROR);
    Received answer = receive(limit);
    return {answer, answer.at - sent};
  }

  // Every input buffer is back from the driver, done and out of its queue.
  bool inputBuffersBack() const {
    for (const MIDIHDR& header : headers_) {
      if ((header.dwFlags & MHDR_DONE) == 0 || (header.dwFlags & MHDR_INQUEUE) != 0) return false;
    }
    return true;
  }

  std::optional<DWORD> lastProgramChange() {
    DWORD number = 0;
    if (midiOutMessage(out_, k1driver::kLastProgramChange, reinterpret_cast<DWORD_PTR>(&number), 0) !=
        MMSYSERR_NOERROR) {
      return std::nullopt;
    }
    return number;
  }

 private:
  HANDLE inEvent_ = nullptr;
  HANDLE outEvent_ = nullptr;
  HMIDIOUT out_ = nullptr;
  HMIDIIN in_ = nullptr;
  std::array<std::array<char, kBufferSize>, kBuffers> buffers_{};
  std::array<MIDIHDR, kBuffers> headers_{};
  std::deque<std::size_t> queued_;  // in the order the driver fills them
};

class K1DriverTest : public ::testing::Test {
 protected:
  // Windows waits in 15.6 ms steps unless asked for 1 ms.
  void SetUp() override { timeBeginPeriod(1); }
  void TearDown() override {
    useSettings("");
    timeEndPeriod(1);
  }
};

TEST_F(K1DriverTest, OneInAndOneOutPortCarryTheInterfacesName) {
  useSettings("");
  ASSERT_TRUE(outPortNamed().has_value());
  ASSERT_TRUE(inPortNamed().has_value());
  K1Ports ports;
  ASSERT_EQ(ports.open(), MMSYSERR_NOERROR);
  // A port is one program's at a time.
  HMIDIOUT second = nullptr;
  EXPECT_EQ(midiOutOpen(&second, *outPortNamed(), 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
}

// A one-program dump to one location of every bank is written, and a dump
// request gives back the very bytes sent; the program change that comes
// first reaches the K1 too. No answer comes before the dump and the answer
// have crossed the wire.
TEST_F(K1DriverTest, ADumpToEachBankIsWrittenAndReadBack) {
  useSettings("");
  K1Ports ports;
  ASSERT_EQ(ports.open(), MMSYSERR_NOERROR);
  for (int bank = 0; bank < sysex::kLocations / 8; ++bank) {
    const int location = bank * 8 + bank % 8;
    SCOPED_TRACE(formatLocation(location));
    const int program = (location + 1) % sysex::kSinglesPerMemory;
    ASSERT_EQ(ports.programChange(program), MMSYSERR_NOERROR);

    const Bytes dump =
        sysex::oneSingleDump(plausibleSingle("Written " + std::to_string(bank), 77u + bank), location, kChannel);
    Time sent;
    Time done;
    ASSERT_EQ(ports.send(dump, &sent, &done), MMSYSERR_NOERROR);
    EXPECT_GE(done - sent, wire(dump.size())) << "the buffer came back before its bytes had left";
    const Received answer = ports.receive(2s);
    EXPECT_EQ(answer.bytes, sysex::writeAnswer(sysex::kWriteComplete, kChannel));
    EXPECT_GE(answer.at - sent, earliestAnswer(dump.size(), sysex::kAnswerLength));
    EXPECT_EQ(ports.lastProgramChange(), static_cast<DWORD>(program));

    const Bytes request = sysex::oneDumpRequest(sysex::memoryOf(location), sysex::numberOf(location), kChannel);
    const auto [readBack, took] = ports.exchange(request, 2s);
    EXPECT_EQ(readBack.bytes, dump);
    EXPECT_GE(took, earliestAnswer(request.size(), dump.size()));
  }
}

struct Fault {
  const char* settings;
  int location;
  std::optional<std::uint8_t> answer;  // none: nothing comes back
};

class K1DriverFaultTest : public K1DriverTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(K1DriverFaultTest, TheK1AnswersADumpAsItIsSetUp) {
  const Fault& fault = GetParam();
  useSettings(fault.settings);
  K1Ports ports;
  ASSERT_EQ(ports.open(), MMSYSERR_NOERROR);
  const Bytes dump = sysex::oneSingleDump(plausibleSingle("Refused", 5), fault.location, kChannel);
  const auto [answer, took] = ports.exchange(dump, 1500ms);
  if (fault.answer) {
    EXPECT_EQ(answer.bytes, sysex::writeAnswer(*fault.answer, kChannel));
    EXPECT_GE(took, earliestAnswer(dump.size(), sysex::kAnswerLength));
  } else {
    EXPECT_EQ(answer.bytes, "") << "a K1 whose MIDI OUT is not connected sends nothing back";
  }
}

// "protect_IA1", "channel5_IA1"
std::string faultName(const ::testing::TestParamInfo<Fault>& info) {
  std::string name;
  for (const char c : std::string(info.param.settings)) {
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  }
  return name + "_" + formatLocation(info.param.location);
}

INSTANTIATE_TEST_SUITE_P(Faults, K1DriverFaultTest,
                         ::testing::Values(Fault{"protect", 0, sysex::kWriteProtected},
                                           Fault{"protect", 64, sysex::kWriteProtected},
                                           Fault{"nocard", 64, sysex::kNoCard}, Fault{"nocard", 127, sysex::kNoCard},
                                           Fault{"nocard", 63, sysex::kWriteComplete}, Fault{"silent", 0, std::nullopt},
                                           Fault{"channel=5", 0, std::nullopt}),
                         faultName);

// A block dump request: the 2825 bytes of the block come in whole buffers,
// the last at F7, each record with its right checksum, the same bytes a K1
// model gives; the last byte comes no sooner than the wire allows.
TEST_F(K1DriverTest, ABlockBackupComesWholeInFullBuffers) {
  useSettings("channel=2");  // a K1 of its own, as it started
  K1Settings settings;
  settings.channel = 2;
  K1Ports ports;
  ASSERT_EQ(ports.open(), MMSYSERR_NOERROR);
  const Bytes request = sysex::blockDumpRequest(sysex::kInternal, sysex::kSinglesSecondBank, settings.channel);
  const auto [block, took] = ports.exchange(request, 3s);
  ASSERT_TRUE(block.whole);
  ASSERT_EQ(block.bytes.size(), sysex::kSingleBlockLength);
  const auto header = sysex::identify(block.bytes);
  ASSERT_EQ(header.kind, sysex::Kind::singleBlockDump);
  const auto records = sysex::dumpRecords(block.bytes, header);
  ASSERT_EQ(records.size(), static_cast<std::size_t>(sysex::kRecordsPerBlock));
  for (const auto& record : records) EXPECT_TRUE(record.checksumOk()) << "record " << record.number;
  EXPECT_EQ(block.bytes, K1Model(settings).receive(request));

  for (std::size_t i = 0; i + 1 < block.bufferFills.size(); ++i) EXPECT_EQ(block.bufferFills[i], K1Ports::kBufferSize);
  EXPECT_EQ(block.bufferFills.back(), sysex::kSingleBlockLength % K1Ports::kBufferSize);
  EXPECT_GE(took, earliestAnswer(request.size(), sysex::kSingleBlockLength));
}

TEST_F(K1DriverTest, TheMachineIdAnswerComesAfterTheWireTime) {
  useSettings("");
  K1Ports ports;
  ASSERT_EQ(ports.open(), MMSYSERR_NOERROR);
  for (int round = 0; round < 5; ++round) {
    const auto [answer, took] = ports.exchange(sysex::machineIdRequest(kChannel), 1s);
    EXPECT_EQ(answer.bytes, sysex::machineIdAnswer(kChannel));
    EXPECT_GE(took, earliestAnswer(sysex::kMachineIdRequestLength, sysex::kAnswerLength));
  }
}

// The interface goes away in the middle of a dump: what was queued comes
// back, every call on the open ports fails with MMSYSERR_NODRIVER, the ports
// can be closed, and opening them fails until the interface is back; then
// they open by name again and work.
TEST_F(K1DriverTest, AnInterfaceUnpluggedMidTransferFailsItsCallsUntilItIsBack) {
  useSettings("unplug-after=50");
  K1Ports ports;
  ASSERT_EQ(ports.open(), MMSYSERR_NOERROR);
  const Bytes dump = sysex::oneSingleDump(plausibleSingle("Cut off", 9), 0, kChannel);
  Time sent;
  Time done;
  ASSERT_EQ(ports.send(dump, &sent, &done), MMSYSERR_NOERROR);
  EXPECT_GE(done - sent, wire(50)) << "the interface went before 50 bytes had crossed the wire";
  EXPECT_TRUE(ports.inputBuffersBack());
  EXPECT_EQ(ports.receive(300ms).bytes, "");

  EXPECT_EQ(ports.programChange(1), MMSYSERR_NODRIVER);
  EXPECT_EQ(ports.send(dump), MMSYSERR_NODRIVER);
  EXPECT_EQ(midiInStart(ports.in()), MMSYSERR_NODRIVER);
  MIDIOUTCAPSW caps{};
  EXPECT_EQ(midiOutGetDevCapsW(0, &caps, sizeof caps), MMSYSERR_NODRIVER);
  ports.close();
  HMIDIOUT out = nullptr;
  EXPECT_EQ(midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
  HMIDIIN in = nullptr;
  EXPECT_EQ(midiInOpen(&in, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);

  useSettings("");  // plugged in again
  K1Ports back;
  ASSERT_EQ(back.open(), MMSYSERR_NOERROR);
  EXPECT_EQ(back.exchange(dump, 2s).first.bytes, sysex::writeAnswer(sysex::kWriteComplete, kChannel));
}

TEST_F(K1DriverTest, AnInterfaceThatIsNotThereIsNotListed) {
  useSettings("unplugged");
  EXPECT_FALSE(outPortNamed().has_value());
  EXPECT_FALSE(inPortNamed().has_value());
  HMIDIOUT out = nullptr;
  const MMRESULT result = midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL);
  EXPECT_TRUE(result == MMSYSERR_NODRIVER || result == MMSYSERR_BADDEVICEID) << result;
}

}  // namespace
}  // namespace vorquill
