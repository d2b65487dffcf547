// What a run of dumps writes, place by place: read before and after the
// writes, compared, and the pace of the messages on the wire.
#include "k1/memory_image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string_view>
#include <vector>

#include "k1/location.h"
#include "k1/sysex.h"
#include "link/mpu401_emulation.h"
#include "sim/simulated_k1.h"
#include "support/k1_dumps.h"
#include "support/manual_clock.h"

namespace vorquill {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;

// Each write the interface hands to the far end, with its time: what goes
// onto the wire in one piece.
struct WireWrite {
  Clock::TimePoint at;
  Bytes bytes;
};

// A simulated K1 that records the writes it is handed.
class RecordedK1 final : public MidiStream {
 public:
  // Clock and list are held by reference and must outlive this object. The simulated K1 runs on
  // the same clock, so the recorded times can be compared with its own.
  RecordedK1(Clock& clock, std::vector<WireWrite>& writes) : k1_(clock), clock_(clock), writes_(writes) {}
  bool canWrite() override { return k1_.canWrite(); }
  void write(std::string_view bytes) override {
    // Copies the bytes, since the view is only good for the duration of the call, and notes the
    // time before the K1 is handed them.
    writes_.push_back({clock_.now(), Bytes(bytes)});
    k1_.write(bytes);
  }
  bool hasInput() override { return k1_.hasInput(); }
  std::uint8_t read() override { return k1_.read(); }
  bool failed() override { return false; }
  void waitForInput(Clock::Duration limit) override { k1_.waitForInput(limit); }
  void waitForOutput(Clock::Duration limit) override { k1_.waitForOutput(limit); }
  const K1Model& model() { return k1_.k1(); }

 private:
  SimulatedK1 k1_;
  Clock& clock_;
  std::vector<WireWrite>& writes_;
};

// A link to a recorded K1, already open. The clock and the list of writes are declared first and
// so destroyed last: link, ports and stream refer to them, and the link still sends its reset when
// it goes.
struct RecordedLink {
  RecordedLink() {
    auto stream = std::make_unique<RecordedK1>(clock, writes);
    // Taken before the move below, which leaves the local pointer empty. The emulation owns the
    // stream from then on, so this pointer is good only as long as the ports are.
    k1 = stream.get();
    ports = std::make_unique<Mpu401Emulation>(std::move(stream), clock);
    link = std::make_unique<K1Link>(*ports, clock);
    // An ASSERT returns from the function it stands in and cannot be used in a constructor, so a
    // failure here is reported but does not stop the test.
    EXPECT_TRUE(link->open());
  }
  ManualClock clock;
  std::vector<WireWrite> writes;
  RecordedK1* k1 = nullptr;
  std::unique_ptr<Mpu401Emulation> ports;
  std::unique_ptr<K1Link> link;
};

Bytes blockOf(const std::string& prefix, int memory, int bank) {
  return testing::singleBlockDump(testing::blockRecords(prefix), memory, bank);
}

// Multi numbers in a dump start at 64, and the card's multis follow the 32 internal ones: number
// 66 in memory 1 is 66 - 64 + 32 = 34, which is EMA3.
TEST(MemoryPlaces, EachDumpNamesThePlacesItWrites) {
  const Bytes multi(sysex::kMultiDataLength, '\x11');
  const struct {
    const char* what;
    Bytes dump;
    std::vector<std::string> codes;  // first and last
    std::size_t count;
  } cases[] = {
      {"internal I bank", blockOf("B", 0, 0x00), {"IA1", "ID8"}, 32},
      {"card e bank", blockOf("B", 1, 0x20), {"eA1", "eD8"}, 32},
      {"one single", testing::oneSingleDump(testing::k1Record("One"), 63), {"iD8", "iD8"}, 1},
      {"a card multi", sysex::oneMultiDump(multi, 1, 66, 1), {"EMA3", "EMA3"}, 1},
      {"the internal multis", sysex::blockDump(std::vector<Bytes>(32, multi), 0, 0x40, 1), {"MA1", "MD8"}, 32},
      {"a request", sysex::oneDumpRequest(0, 3, 1), {}, 0},
  };
  for (const auto& c : cases) {
    const std::vector<MemoryPlace> places = placesOf(c.dump);
    ASSERT_EQ(places.size(), c.count) << c.what;
    // A request writes nowhere, so its list is empty and has no front or back to look at.
    if (c.count == 0) continue;
    EXPECT_EQ(placeCode(places.front()), c.codes[0]) << c.what;
    EXPECT_EQ(placeCode(places.back()), c.codes[1]) << c.what;
  }
}

TEST(MemoryPlaces, RecordsAreFoundByPlaceTheLastWrittenCounting) {
  const Bytes first = testing::k1Record("First");
  const Bytes second = testing::k1Record("Second");
  // The block covers IA1 to ID8 and so already writes IA5, location 4; the two single dumps write
  // it again. That makes 32 places, not 34, but three records for IA5, of which the last one
  // counts.
  const std::vector<Bytes> dumps = {blockOf("B", 0, 0x00), testing::oneSingleDump(first, 4),
                                    testing::oneSingleDump(second, 4)};
  EXPECT_EQ(placesOf(dumps).size(), 32u) << "IA5 once";
  EXPECT_EQ(recordFor(dumps, {false, 4}), second);
  EXPECT_EQ(recordsFor(dumps, {false, 4}).size(), 3u);
  EXPECT_EQ(recordFor(dumps, {false, 0}), testing::k1Record("B1", 1));
  EXPECT_FALSE(recordFor(dumps, {false, 32}).has_value()) << "iA1 is not written";
  EXPECT_EQ(oneDumpTo({false, 4}, first, 1), testing::oneSingleDump(first, 4));
  const Bytes multi(sysex::kMultiDataLength, '\x12');
  EXPECT_EQ(oneDumpTo({true, 34}, multi, 2), sysex::oneMultiDump(multi, 1, 66, 2)) << "EMA3";
}

TEST(MemoryPlaces, ThePlacesWhoseRecordsDifferFromWhatWasSent) {
  const Bytes sent = blockOf("S", 0, 0x20);
  std::vector<Bytes> held = testing::blockRecords("S");
  // Index 7 in the bank that starts at iA1 is location 32 + 7 = 39, iA8; index 31 is iD8.
  held[7][20] = 0x00;
  held[31][86] = 0x7F;
  const struct {
    const char* what;
    Bytes read;
    std::vector<std::string> differing;
  } cases[] = {
      {"the same", sent, {}},
      {"two records changed", testing::singleBlockDump(held, 0, 0x20), {"iA8", "iD8"}},
      {"the other bank came", testing::singleBlockDump(testing::blockRecords("S"), 0, 0x00), {"iA1", "iD8"}},
      {"nothing came", Bytes(), {"iA1", "iD8"}},
  };
  // Records are compared by place, not by their position in the dump: the same 32 records under
  // the other bank's header leave all of iA1 to iD8 differing, just as an empty answer does. Only
  // the two ends of the list are checked.
  for (const auto& c : cases) {
    const std::vector<MemoryPlace> differing = differingPlaces(sent, c.read);
    if (c.differing.empty()) {
      EXPECT_TRUE(differing.empty()) << c.what;
      continue;
    }
    ASSERT_FALSE(differing.empty()) << c.what;
    EXPECT_EQ(placeCode(differing.front()), c.differing.front()) << c.what;
    EXPECT_EQ(placeCode(differing.back()), c.differing.back()) << c.what;
  }
}

TEST(ReadWhatDumpsWrite, ADumpOfTheSameShapeForEachAsTheK1HoldsIt) {
  RecordedLink sim;
  const Bytes multi(sysex::kMultiDataLength, '\x13');
  // These dumps serve only to name places: iA1 to iD8, IA6 and MA2. What comes back must be the
  // K1's own records there, not the "W" ones given here.
  const std::vector<Bytes> dumps = {blockOf("W", 0, 0x20), testing::oneSingleDump(testing::k1Record("W"), 5),
                                    sysex::oneMultiDump(multi, 0, 65, 1)};
  const ImageRead read = readWhatDumpsWrite(*sim.link, 1, dumps);
  ASSERT_EQ(read.problem, Problem::none) << read.detail;
  ASSERT_EQ(read.dumps.size(), 3u);
  const K1Model& k1 = sim.k1->model();
  std::vector<Bytes> bank;
  for (int i = 32; i < 64; ++i) bank.push_back(k1.singleRecord(i));
  EXPECT_EQ(read.dumps[0], sysex::blockDump(bank, 0, 0x20, 1));
  EXPECT_EQ(read.dumps[1], sysex::oneSingleDump(k1.singleRecord(5), 5, 1));
  EXPECT_EQ(read.dumps[2], sysex::oneMultiDump(k1.multiRecord(1), 0, 65, 1)) << "MA2";
  Bytes asked;
  // Joined in the order of writing, so the comparison shows that each dump led to one request, in
  // the order given, and that nothing else went out.
  for (const WireWrite& write : sim.writes) asked += write.bytes;
  EXPECT_EQ(asked,
            sysex::blockDumpRequest(0, 0x20, 1) + sysex::oneDumpRequest(0, 5, 1) + sysex::oneDumpRequest(0, 65, 1));
  // A single is empty here until a dump has stored one, while singleRecord above gives a record
  // for the same place all the same.
  EXPECT_EQ(k1.single(5), std::nullopt) << "nothing written";
}

TEST(ReadWhatDumpsWrite, StopsAtTheFirstDumpWhosePlacesCannotBeRead) {
  // No card: the card's bank cannot be read, and nothing after it is asked.
  ManualClock clock;
  auto stream = std::make_unique<SimulatedK1>(clock, K1Settings::withoutCard());
  Mpu401Emulation ports(std::move(stream), clock);
  K1Link link(ports, clock);
  ASSERT_TRUE(link.open());
  // The card's bank is the second dump, index 1, so one dump has been read by then and is kept;
  // the internal bank behind it is left out although it could be read.
  const ImageRead read = readWhatDumpsWrite(
      link, 1, {testing::oneSingleDump(testing::k1Record("I"), 0), blockOf("E", 1, 0x00), blockOf("I", 0, 0x00)});
  EXPECT_EQ(read.problem, Problem::noCard);
  EXPECT_EQ(read.failed, 1u);
  EXPECT_EQ(read.dumps.size(), 1u);
}

TEST(Pacing, EachMessageGoesInPiecesOf16BytesWithThePaceBetweenThem) {
  const Bytes block = blockOf("P", 0, 0x00);
  // Sixteen bytes take 16 x 320 us = 5.12 ms on the wire, so the 5 ms pace is just shorter than a
  // piece's own wire time and the 30 ms pace much longer. Zero turns the splitting off.
  for (const Clock::Duration pace : {Clock::Duration::zero(), Clock::Duration(30ms), Clock::Duration(5ms)}) {
    RecordedLink sim;
    sim.link->setPace(pace);
    const WriteRun run = writeDumps(*sim.link, 1, {block});
    ASSERT_EQ(run.problem, Problem::none);
    Bytes wire;
    for (const WireWrite& write : sim.writes) wire += write.bytes;
    // The block writes numbers 0 to 31, so the first program change goes to 32, the next number it
    // leaves alone, and the closing one returns to 0, its first location. Joining the pieces shows
    // that splitting neither loses nor reorders a byte.
    EXPECT_EQ(wire, testing::byteString({0xC0, 32}) + block + testing::byteString({0xC0, 0}));
    std::vector<Bytes> records;
    for (int i = 0; i < 32; ++i) records.push_back(sim.k1->model().singleRecord(i));
    EXPECT_EQ(testing::singleBlockDump(records, 0, 0x00), block) << "the K1 took it all";
    if (pace == Clock::Duration::zero()) {
      // The program change, the whole block at once, the program change.
      ASSERT_EQ(sim.writes.size(), 3u);
      EXPECT_EQ(sim.writes[1].bytes, block);
      continue;
    }
    // 2825 bytes in pieces of 16: 177 of them, and the two program changes.
    ASSERT_EQ(sim.writes.size(), 2u + 177u) << std::chrono::duration<double>(pace).count();
    // 176 full pieces make 2816 bytes and the last one carries the remaining 9. The loop takes in
    // the program changes as well, so the pace must also hold from one message to the next, not
    // just inside the block.
    for (std::size_t i = 0; i < sim.writes.size(); ++i) {
      EXPECT_LE(sim.writes[i].bytes.size(), 16u) << i;
      if (i > 0) {
        EXPECT_GE(sim.writes[i].at - sim.writes[i - 1].at, pace) << "write " << i;
      }
    }
    // The K1 is still given its 150 ms after the first program change.
    EXPECT_GE(sim.writes[1].at - sim.writes[0].at, 150ms);
  }
}

TEST(Pacing, RequestsAndTheirAnswersToo) {
  RecordedLink sim;
  sim.link->setPace(40ms);
  // Two requests, for IA1 and IA2. Each fits in one piece, so the gap measured is the one between
  // messages, with the first answer received in it.
  const ImageRead read = readWhatDumpsWrite(
      *sim.link, 1,
      {testing::oneSingleDump(testing::k1Record("A"), 0), testing::oneSingleDump(testing::k1Record("B"), 1)});
  ASSERT_EQ(read.problem, Problem::none) << read.detail;
  ASSERT_EQ(sim.writes.size(), 2u) << "a request is a piece of 9 bytes";
  EXPECT_GE(sim.writes[1].at - sim.writes[0].at, 40ms);
  EXPECT_EQ(read.dumps[1], sysex::oneSingleDump(sim.k1->model().singleRecord(1), 1, 1));
}

}  // namespace
}  // namespace vorquill
