// A send while the MIDI input brings any bytes at any times: row 13 always
// ends with one of the transfer's texts, and the send ends in bounded time.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <set>

#include "flow/send_patch.h"
#include "fuzz_check.h"
#include "k1/sysex.h"
#include "k1/transfer.h"
#include "midi/mpu401.h"
#include "support/program_fixture.h"

using namespace vorquill;
using namespace std::chrono_literals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  testing::ProgramFixture fixture;
  // Each port access takes 100 us: a second of polling is 10,000 accesses.
  constexpr auto perAccess = std::chrono::microseconds(100);
  fixture.ports.setTimePerAccess(perAccess);
  fixture.load({"Fretless", "Brass"});
  Program& program = fixture.program;
  program.selection.midiChannel = input.ConsumeIntegralInRange<int>(1, 16);
  program.selection.k1Program = input.ConsumeIntegralInRange<int>(0, 127);
  program.selection.patchNo = input.ConsumeIntegralInRange<int>(1, 2);
  fixture.ports.setBusyReadsPerByte(input.ConsumeIntegralInRange<int>(0, 3));
  const auto start = fixture.clock.current();
  auto at = start;
  while (input.remaining_bytes() >= 2) {
    at += std::chrono::microseconds(input.ConsumeIntegralInRange<int>(0, 400000));
    fixture.ports.addInput(at, Bytes(1, static_cast<char>(input.ConsumeIntegral<std::uint8_t>())));
  }

  sendCurrentPatch(program);

  static const std::set<Bytes> endings = {"...Sent to K1",
                                          "...K1 write error",
                                          "...K1 memory protect on",
                                          "...No card in K1",
                                          "...K1 not responding",
                                          "...",
                                          "...MIDI interface not responding"};
  Bytes shown = fixture.at(13, 6, 60);
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  FUZZ_CHECK(endings.count(shown) == 1);
  // Input arriving keeps the drains busy until it stops; after that come at
  // most one bounded wait and the reply budget, and the polling of a send's
  // 101 bytes and 3 commands (a few accesses each, with bit 6 set for up to
  // 3 reads after a byte).
  const auto spent = fixture.clock.current() - start;
  const auto sendPolling = 104 * 8 * perAccess;
  FUZZ_CHECK(spent <= (at - start) + kReplyBudget + kPortWaitBound + sendPolling);
  FUZZ_CHECK(fixture.screen().scrollCount() == 0);
  return 0;
}
