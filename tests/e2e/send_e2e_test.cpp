// Sends through a real device file: a pseudo-terminal with a K1 at its far
// end, the program in tmux.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "e2e/e2e_support.h"
#include "e2e/tmux_session.h"
#include "support/library_fixture.h"
#include "support/pty_k1.h"
#include "support/pty_pair.h"
#include "support/shared_names.h"
#include "support/temp_dir.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;
using namespace std::chrono_literals;

class SendEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(writeSampleLibrary(dir)); }
  // The program on the K1's device, at the patch prompt for channel 3 and
  // location iD8.
  std::unique_ptr<TmuxSession> startAtPatchPrompt(const PtyK1& k1) { return startAtPatchPrompt(k1.slavePath()); }
  std::unique_ptr<TmuxSession> startAtPatchPrompt(const std::string& device) {
    auto session = std::make_unique<TmuxSession>(recordedRun("--midi " + device), dir.path().string());
    EXPECT_TRUE(session->waitForText(4, "ESC to quit:1")) << session->dump();
    session->sendKeys("BSpace");
    session->typeText("3");
    session->sendKeys("Enter");
    EXPECT_TRUE(session->waitForText(6, "IA1")) << session->dump();
    session->typeText("iD8");
    session->sendKeys("Enter");
    EXPECT_TRUE(session->waitForText(15, "change patch:")) << session->dump();
    return session;
  }
  // Patch 2 sent to iD8 on channel 3: the program at the prompt after it.
  std::unique_ptr<TmuxSession> sendSecondPatch(PtyK1& k1) {
    auto session = startAtPatchPrompt(k1);
    session->sendKeys("Up");
    EXPECT_TRUE(session->waitForText(12, "    2 Piano")) << session->dump();
    session->sendKeys("Enter");
    EXPECT_TRUE(session->waitForText(13, "...Sent to K1")) << session->dump();
    EXPECT_TRUE(k1.waitForBytes(101));
    return session;
  }
  Bytes record(int patch) const { return dir.read("k1Index.dat").substr(static_cast<std::size_t>(patch - 1) * 87, 87); }

  TempDir dir;
};

TEST_F(SendEndToEnd, ThePatchArrivesFramedByTwoProgramChanges) {
  K1Settings settings;
  settings.channel = 3;
  PtyK1 k1(settings);
  auto session = sendSecondPatch(k1);
  ASSERT_FALSE(::testing::Test::HasFailure());

  int sum = 0xA5;
  for (const char byte : record(2)) sum += static_cast<unsigned char>(byte);
  const Bytes dump =
      byteString({0xF0, 0x40, 0x02, 0x20, 0x00, 0x03, 0x00, 0x3F}) + record(2) + byteString({sum & 0x7F, 0xF7});
  EXPECT_EQ(k1.received(), byteString({0xC2, 64}) + dump + byteString({0xC2, 63}));
  EXPECT_EQ(k1.single(63), record(2)) << "stored at iD8";
  EXPECT_EQ(session->row(13), "     ...Sent to K1");

  session->sendKeys("Escape");
  session->sendKeys("Escape");
  ASSERT_TRUE(waitForRecordedEnd(*session, dir)) << session->dump();
  EXPECT_EQ(dir.read("status.txt"), "0\n");
  EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before"));
}

// What set changed is what the program sends: the record as the library
// holds it now.
TEST_F(SendEndToEnd, ARecordThatSetChangedIsSentAsChanged) {
  Bytes expected = record(2);
  const std::string set = kLibraryTool + " set 2 volume=80 s1.wave=238 --library " + shellQuote(dir.path().string());
  ASSERT_EQ(std::system((set + " > /dev/null").c_str()), 0);
  expected[10] = 0x4F;  // volume 80 is stored 79
  expected[31] = 0x6D;  // wave 238 is stored 237: its low seven bits here, bit 7 in bit 0 of byte 35
  expected[35] = static_cast<char>(expected[35] | 0x01);
  ASSERT_EQ(record(2), expected);

  K1Settings settings;
  settings.channel = 3;
  PtyK1 k1(settings);
  auto session = sendSecondPatch(k1);
  ASSERT_FALSE(::testing::Test::HasFailure());
  EXPECT_EQ(k1.single(63), expected) << "stored at iD8";
  // And the patch line shows the new volume.
  EXPECT_TRUE(session->waitForText(12, "    2 Piano  Bright 1   Poly1    2       80")) << session->dump();
  session->sendKeys("Escape");
  session->sendKeys("Escape");
  ASSERT_TRUE(waitForRecordedEnd(*session, dir)) << session->dump();
  EXPECT_EQ(dir.read("status.txt"), "0\n");
}

TEST_F(SendEndToEnd, ASilentK1IsReportedAfterAboutASecond) {
  K1Settings settings;
  settings.midiOutConnected = false;
  PtyK1 k1(settings);
  auto session = startAtPatchPrompt(k1);
  const auto start = std::chrono::steady_clock::now();
  session->sendKeys("Enter");
  ASSERT_TRUE(session->waitForText(13, "...K1 not responding")) << session->dump();
  const auto waited = std::chrono::steady_clock::now() - start;
  // The budget waited out; how soon after it the answer shows is the
  // benchmarks', and the budget's end is kept on a test clock in k1/.
  EXPECT_GE(waited, 900ms);
  EXPECT_TRUE(k1.waitForBytes(101)) << "the final program change went out too";
}

TEST_F(SendEndToEnd, ADeviceThatGoesAwayIsReportedAndNothingHangs) {
  PtyK1 k1;
  auto session = startAtPatchPrompt(k1);
  k1.hangUp();
  session->sendKeys("Enter");
  ASSERT_TRUE(session->waitForText(13, "...MIDI interface not responding")) << session->dump();
  session->sendKeys("Up");
  ASSERT_TRUE(session->waitForText(12, "    2 Piano")) << "the prompt goes on";
  session->sendKeys("Escape");
  session->sendKeys("Escape");
  ASSERT_TRUE(waitForRecordedEnd(*session, dir)) << session->dump();
  EXPECT_EQ(dir.read("status.txt"), "0\n");
  EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before"));
}

TEST_F(SendEndToEnd, APseudoTerminalThatWentAwayIsNotOpenedAgain) {
  // By the next send its path may lead to another program's terminal.
  K1Settings settings;
  settings.channel = 3;
  auto first = std::make_unique<PtyK1>(settings);
  const std::string device = dir.file("interface");
  ASSERT_EQ(::symlink(first->slavePath().c_str(), device.c_str()), 0);
  auto session = startAtPatchPrompt(device);
  first.reset();
  PtyPair stranger;
  ASSERT_EQ(::unlink(device.c_str()), 0);
  ASSERT_EQ(::symlink(stranger.path.c_str(), device.c_str()), 0);
  const std::string before = stranger.settings();
  session->sendKeys("Enter");
  ASSERT_TRUE(session->waitForText(13, "...MIDI interface not responding")) << session->dump();
  EXPECT_EQ(stranger.written(), "");
  EXPECT_EQ(stranger.settings(), before);
  session->sendKeys("Escape");
  session->sendKeys("Escape");
  ASSERT_TRUE(waitForRecordedEnd(*session, dir)) << session->dump();
  EXPECT_EQ(dir.read("status.txt"), "0\n");
  EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before"));
}

// Each patch of a repeated name sends its own record: patch k goes to IA1 +
// k - 1, and the K1 holds there what that patch sends.
TEST(SharedNamesEndToEnd, EachPatchReachesItsSlotWithItsOwnRecord) {
  for (const SharedNamesLibrary& library : sharedNamesLibraries()) {
    SCOPED_TRACE(library.what);
    TempDir dir;
    dir.write("k1Index.dat", sharedNamesData(library));
    dir.write("k1Index.txt", sharedNamesIndex(library));
    PtyK1 k1(PtyK1::Options{K1Settings{}, 10ms, true});
    TmuxSession session(recordedRun("--midi " + k1.slavePath()), dir.path().string());
    ASSERT_TRUE(session.waitForText(4, "ESC to quit:1")) << session.dump();
    session.sendKeys("Enter");
    ASSERT_TRUE(session.waitForText(6, "IA1")) << session.dump();
    session.sendKeys("Enter");
    ASSERT_TRUE(session.waitForText(15, "change patch:")) << session.dump();
    const int count = static_cast<int>(library.patches.size());
    for (int k = 1; k <= count; ++k) {
      if (k > 1) {
        session.typeText(std::to_string(k));
        session.sendKeys("Enter");
        ASSERT_TRUE(session.waitForText(12, "    " + std::to_string(k) + " Sect")) << session.dump();
      }
      session.sendKeys("Enter");
      ASSERT_TRUE(session.waitForText(13, "...Sent to K1")) << "patch " << k << "\n" << session.dump();
      session.sendKeys("Right");
      ASSERT_TRUE(session.waitForText(6, "IA" + std::to_string(k + 1))) << session.dump();
    }
    ASSERT_TRUE(k1.waitForBytes(static_cast<std::size_t>(count) * 101));
    for (int k = 1; k <= count; ++k) EXPECT_EQ(k1.single(k - 1), sentRecord(library, k)) << "patch " << k;
    session.sendKeys("Escape");
    session.sendKeys("Escape");
    ASSERT_TRUE(waitForRecordedEnd(session, dir)) << session.dump();
    EXPECT_EQ(dir.read("status.txt"), "0\n");
  }
}

}  // namespace
}  // namespace vorquill
