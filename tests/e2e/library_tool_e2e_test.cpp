// vorquill-library with a K1, as a person runs it in a terminal: its
// progress line, and Ctrl-C in the middle of a backup.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "e2e/e2e_support.h"
#include "e2e/tmux_session.h"
#include "support/temp_dir.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;
using namespace std::chrono_literals;

class LibraryToolEndToEnd : public ::testing::Test {
 protected:
  // The tool in a pane, its stderr on the terminal; its exit status goes to
  // status.txt. The shell's trap lets it outlive a Ctrl-C meant for the tool.
  std::unique_ptr<TmuxSession> start(const std::string& arguments) {
    const std::string script =
        "trap 'true' INT; " + shellQuote(kLibraryTool) + " " + arguments + "; echo $? > status.txt; exec sleep 600";
    return std::make_unique<TmuxSession>("sh -c " + shellQuote(script), dir.path().string());
  }
  bool ended(TmuxSession& session) {
    return session.waitFor([&] { return !dir.read("status.txt").empty(); });
  }

  TempDir dir;
};

TEST_F(LibraryToolEndToEnd, ABackupRedrawsOneProgressLineAndLeavesItsReport) {
  auto session = start("backup --midi sim --channel 1 -o bk");
  ASSERT_TRUE(session->waitForText(1, "vorquill-library: backup: ")) << session->dump();
  EXPECT_NE(session->row(1).find(" records, "), std::string::npos) << session->dump();
  EXPECT_EQ(session->row(2), "") << "redrawn in place";
  ASSERT_TRUE(ended(*session)) << session->dump();
  EXPECT_EQ(dir.read("status.txt"), "0\n");
  // The report, on standard output, is the tool's own words: broken at a
  // blank to fit the terminal, as a message on standard error is.
  EXPECT_EQ(session->row(1), "vorquill-library: backed up 64 singles and 32 multis from the K1 on MIDI")
      << "the progress line is gone\n"
      << session->dump();
  EXPECT_EQ(session->row(2), "channel 1 into bk") << session->dump();
  EXPECT_EQ(dir.read("bk/k1-backup.syx").size(), 8091u);
}

// A listing is data: on a terminal it is the same bytes as in a file, its
// lines of over 80 columns wrapped by the terminal alone, where a blank
// would have broken them sooner.
TEST_F(LibraryToolEndToEnd, ADataLineIsNeverBrokenOnATerminal) {
  const std::string folder = shellQuote(dir.path().string());
  ASSERT_EQ(std::system((shellQuote(kLibraryTool) + " sample --count 2 -o " + folder + " >/dev/null && " +
                         shellQuote(kLibraryTool) + " list --format json " + folder + " > " +
                         shellQuote(dir.file("listing.json")))
                            .c_str()),
            0);
  std::istringstream listing(dir.read("listing.json"));
  std::string first;
  std::string second;
  std::getline(listing, first);
  std::getline(listing, second);
  ASSERT_GT(second.size(), 80u) << second;
  auto session = start("list --format json .");
  ASSERT_TRUE(ended(*session)) << session->dump();
  EXPECT_EQ(session->row(1), first) << session->dump();
  EXPECT_EQ(session->row(2), second.substr(0, 80)) << session->dump();
  EXPECT_EQ(session->row(3), second.substr(80)) << session->dump();
}

TEST_F(LibraryToolEndToEnd, CtrlCStopsABackupBetweenBlocksAndWritesNothing) {
  auto session = start("backup --midi sim --channel 1 -o bk");
  ASSERT_TRUE(session->waitForText(1, "vorquill-library: backup: ")) << session->dump();
  session->sendKeys("C-c");
  ASSERT_TRUE(ended(*session)) << session->dump();
  EXPECT_EQ(dir.read("status.txt"), "130\n") << "ended by the signal, after cleaning up";
  const std::string report = session->row(1) + session->row(2);
  EXPECT_NE(report.find("vorquill-library: interrupted after "), std::string::npos) << session->dump();
  EXPECT_NE(report.find(" of 3 blocks; nothing was written"), std::string::npos) << session->dump();
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "bk")) << "no file, not even a temporary one";
}

}  // namespace
}  // namespace vorquill
