// vorquill-library audition in a real terminal: single keys in raw mode,
// arrows told from Esc, Ctrl-C as the signal it is, and the terminal's
// settings as they were afterwards, with a K1 at the far end of a
// pseudo-terminal whose slot holds its own sound again, or the patch kept.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "e2e/e2e_support.h"
#include "e2e/tmux_session.h"
#include "support/k1_dumps.h"
#include "support/library_fixture.h"
#include "support/pty_k1.h"
#include "support/temp_dir.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;
using namespace std::chrono_literals;

class AuditionEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> names = {"Ae1", "Ae2", "Ae3"};
    Bytes data;
    for (std::size_t i = 0; i < names.size(); ++i) {
      records.push_back(k1Record(names[i], static_cast<char>(0x41 + i)));
      data += records.back();
    }
    dir.write("k1Index.dat", data);
    dir.write("k1Index.txt", fixtureIndexFile(fixturePatches(names)));
  }
  // The audition in a pane, the terminal's settings recorded before and
  // after it (stty.before, stty.after) and its exit status (status.txt).
  std::unique_ptr<TmuxSession> start() {
    const std::string script = "stty -g > stty.before; trap 'true' INT; " + shellQuote(kLibraryTool) +
                               " audition 1-3 --slot IA5 --channel 1 --midi " + k1.slavePath() +
                               " 2> stderr.txt; echo $? > status.txt; stty -g > stty.after; exec sleep 600";
    return std::make_unique<TmuxSession>("sh -c " + shellQuote(script), dir.path().string());
  }
  bool ended(TmuxSession& session) {
    return session.waitFor([&] { return !dir.read("stty.after").empty(); }, 20s);
  }
  bool shows(TmuxSession& session, const std::string& text) {
    return session.waitFor([&] { return session.dump().find(text) != std::string::npos; }, 15s);
  }

  TempDir dir;
  PtyK1 k1{PtyK1::Options{K1Settings{}, 10ms, true}};
  std::vector<Bytes> records;
};

TEST_F(AuditionEndToEnd, ArrowsStepThroughThePatchesAndKKeepsOne) {
  const Bytes own = k1.singleRecord(4);
  auto session = start();
  ASSERT_TRUE(shows(*session, "1/3  patch 1 'Ae1       ' in IA5")) << session->dump();
  session->sendKeys("Right");
  ASSERT_TRUE(shows(*session, "2/3  patch 2")) << session->dump();
  session->sendKeys("Enter");
  ASSERT_TRUE(shows(*session, "3/3  patch 3")) << session->dump();
  session->sendKeys("Left");
  ASSERT_TRUE(session->waitFor([&] {
    return session->dump().find("2/3  patch 2", session->dump().find("3/3")) != std::string::npos;
  })) << session->dump();
  session->typeText("k");
  ASSERT_TRUE(ended(*session)) << session->dump();
  EXPECT_EQ(dir.read("status.txt"), "0\n") << dir.read("stderr.txt");
  EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before")) << "the terminal as it was";
  EXPECT_EQ(k1.singleRecord(4), records[1]) << "patch 2 kept in IA5";
  EXPECT_NE(k1.singleRecord(4), own);
  EXPECT_EQ(session->dump().find("k\n"), std::string::npos) << "the key was not echoed";
}

TEST_F(AuditionEndToEnd, EscAloneAndCtrlCPutTheSlotBack) {
  const Bytes own = k1.singleRecord(4);
  const struct {
    const char* key;
    const char* status;
  } cases[] = {{"Escape", "0\n"}, {"C-c", "130\n"}};
  for (const auto& c : cases) {
    std::filesystem::remove(dir.path() / "stty.after");
    std::filesystem::remove(dir.path() / "status.txt");
    auto session = start();
    ASSERT_TRUE(shows(*session, "1/3  patch 1")) << c.key << "\n" << session->dump();
    EXPECT_EQ(k1.singleRecord(4), records[0]) << c.key << ": patch 1 plays in IA5";
    session->sendKeys(c.key);
    ASSERT_TRUE(ended(*session)) << c.key << "\n" << session->dump();
    EXPECT_EQ(dir.read("status.txt"), c.status) << c.key << ": " << dir.read("stderr.txt");
    EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before")) << c.key;
    EXPECT_EQ(k1.singleRecord(4), own) << c.key << ": IA5's own sound is back";
  }
}

}  // namespace
}  // namespace vorquill
