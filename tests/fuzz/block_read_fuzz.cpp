// A block read while the MIDI input brings any bytes at any times: it ends
// in bounded time, and a block it takes is whole, for the bank and channel
// asked, with every checksum right.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>

#include "fuzz_check.h"
#include "k1/memory_transfer.h"
#include "k1/sysex.h"
#include "support/manual_clock.h"
#include "support/scripted_ports.h"

using namespace vorquill;
using namespace std::chrono_literals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  testing::ManualClock clock;
  // Each port access takes 100 us: a second of polling is 10,000 accesses.
  constexpr auto perAccess = std::chrono::microseconds(100);
  testing::ScriptedPorts ports(clock, perAccess);
  K1Link link(ports, clock);
  FUZZ_CHECK(link.open());
  const int channel = input.ConsumeIntegralInRange<int>(1, 16);
  const auto start = clock.current();
  auto at = start;
  // Runs of bytes at the wire's rate, with pauses between them.
  while (input.remaining_bytes() > 0) {
    at += std::chrono::microseconds(input.ConsumeIntegralInRange<int>(0, 1500000));
    const auto length = input.ConsumeIntegralInRange<std::size_t>(1, 3000);
    const std::string bytes = input.ConsumeBytesAsString(length);
    ports.addInput(at, bytes, 320us);
    at += static_cast<long>(bytes.size()) * 320us;
  }

  const BankRead read = readBanks(link, channel, {Bank{sysex::kInternal, sysex::kSinglesFirstBank}});

  if (read.problem == Problem::none) {
    FUZZ_CHECK(read.blocks.size() == 1);
    const Bytes& block = read.blocks.front();
    const sysex::Header header = sysex::identify(block);
    FUZZ_CHECK(header.kind == sysex::Kind::singleBlockDump && header.midiChannel == channel);
    FUZZ_CHECK(header.memory == sysex::kInternal && header.number == sysex::kSinglesFirstBank);
    FUZZ_CHECK(sysex::isWhole(block, header));
    for (const auto& record : sysex::dumpRecords(block, header)) FUZZ_CHECK(record.checksumOk());
  } else {
    FUZZ_CHECK(read.blocks.empty());
  }
  // Once the input stops, each of the three attempts has a request to send
  // (a drain before each byte) and an answer to wait for, all bounded.
  const auto attempt = 10 * kPortWaitBound + kAnswerBound + kLongestAnswer + 1s;
  FUZZ_CHECK(clock.current() - start <= (at - start) + 3 * attempt);
  return 0;
}
