// A walk through the three prompts of the real program in a real terminal.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_support.h"
#include "e2e/tmux_session.h"
#include "support/temp_dir.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;

const std::string kLeftRight = "\xE2\x86\x90 \xE2\x86\x92";
const std::string kUpDown = "\xE2\x86\x91 \xE2\x86\x93";

// Columns a row of captured UTF-8 text takes.
std::size_t columns(const std::string& row) {
  std::size_t count = 0;
  for (const char c : row) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// Nothing in column 80, nothing below row 18.
void expectScreenRules(TmuxSession& session) {
  const auto rows = session.screen();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    EXPECT_LT(columns(rows[r]), 80u) << "row " << r + 1 << "\n" << session.dump();
    if (r >= 18) {
      EXPECT_EQ(rows[r], "") << "row " << r + 1 << "\n" << session.dump();
    }
  }
}

class PromptWalk : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(writeSampleLibrary(dir)); }
  bool rowIs(TmuxSession& session, int row, const std::string& text) {
    return session.waitFor([&] { return session.row(row) == text; }, std::chrono::seconds(5));
  }

  TempDir dir;
};

TEST_F(PromptWalk, ThroughAllThreePromptsAndOutWithEsc) {
  TmuxSession session(recordedRun("--midi sim"), dir.path().string());
  const std::string channelRow = std::string(9, ' ') + "MIDI Channel for K1 or ESC to quit:";
  ASSERT_TRUE(rowIs(session, 4, channelRow + "1")) << session.dump();

  session.typeText("17");
  session.sendKeys("Enter");
  ASSERT_TRUE(rowIs(session, 4, channelRow + "17")) << session.dump();
  EXPECT_EQ(session.row(6), "") << "17 is refused";
  session.sendKeys("BSpace BSpace");
  session.typeText("16");
  session.sendKeys("Enter");

  const std::string locationRow = std::string(9, ' ') + "Enter K1 Patch Location (IA1/iA1...ED8/eD8): ";
  ASSERT_TRUE(rowIs(session, 6, locationRow + "IA1")) << session.dump();
  EXPECT_EQ(session.row(7), std::string(9, ' ') + "(or " + kLeftRight + " to adjust;  ESC to quit)");
  EXPECT_EQ(session.row(10), "   No Sect.  Name       Mode  Sources  Volume");
  EXPECT_EQ(session.row(11), "----- ------ ---------- ----- -------  ------");
  expectScreenRules(session);

  session.typeText("XA1");
  session.sendKeys("Enter");
  ASSERT_TRUE(rowIs(session, 6, locationRow + "XA1")) << session.dump();
  session.sendKeys("Left");  // back to the last location, which is IA1 at the bottom
  ASSERT_TRUE(rowIs(session, 6, locationRow + "IA1")) << session.dump();
  session.typeText("ia1");
  session.sendKeys("Enter");

  ASSERT_TRUE(session.waitForText(15, "Enter number, name or")) << session.dump();
  EXPECT_EQ(session.row(15), "Enter number, name or " + kUpDown + " PgUp PgDn Home to change patch:");
  EXPECT_EQ(session.row(16), "Press ENTER to send patch, " + kLeftRight + " or ESC to change K1 location.");
  EXPECT_EQ(session.row(17), "Press TAB to search forward for a partial name string.");
  EXPECT_EQ(session.row(18), "(Patch namess are case-insensitive, but not string searches)");
  EXPECT_EQ(session.row(12).substr(0, 24), "    1 Piano  Grand 1    ");
  expectScreenRules(session);

  session.sendKeys("Up");
  ASSERT_TRUE(session.waitForText(12, "    2 Piano  Bright 1")) << session.dump();
  session.sendKeys("PgUp");
  ASSERT_TRUE(session.waitForText(12, "    7 Keys   EPiano 1")) << session.dump();
  session.sendKeys("PgDn");
  ASSERT_TRUE(session.waitForText(12, "    1 Piano  Grand 1")) << session.dump();
  session.typeText("CLAV");
  session.sendKeys("Tab");
  ASSERT_TRUE(session.waitForText(12, "    8 Keys   Clav 1")) << session.dump();
  session.sendKeys("BSpace BSpace BSpace BSpace");
  session.typeText("12");
  session.sendKeys("Enter");
  ASSERT_TRUE(session.waitForText(12, "   12 Keys   Marimb 1")) << session.dump();
  session.typeText("Stage 1");
  session.sendKeys("Enter");
  ASSERT_TRUE(session.waitForText(12, "    6 Piano  Stage 1")) << session.dump();
  session.sendKeys("Home");
  ASSERT_TRUE(session.waitForText(12, "    1 Piano")) << session.dump();
  session.sendKeys("Right");
  ASSERT_TRUE(rowIs(session, 6, locationRow + "iA2")) << session.dump();
  expectScreenRules(session);

  session.sendKeys("Escape");
  ASSERT_TRUE(session.waitFor([&] { return session.row(15).empty(); })) << session.dump();
  for (int r = 15; r <= 18; ++r) EXPECT_EQ(session.row(r), "") << r;
  EXPECT_EQ(session.row(6), locationRow + "iA2") << "the location just used comes back";
  EXPECT_EQ(session.row(12).substr(0, 11), "    1 Piano") << "row 12 keeps the last patch line";

  session.sendKeys("Escape");
  ASSERT_TRUE(waitForRecordedEnd(session, dir)) << session.dump();
  EXPECT_EQ(dir.read("status.txt"), "0\n");
  EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before"));
}

TEST_F(PromptWalk, AltKeysAndUnknownSequencesAreNotEsc) {
  // A PC gives extended keys for these, which no prompt uses.
  TmuxSession session(recordedRun("--midi sim"), dir.path().string());
  const std::string locationRow = std::string(9, ' ') + "Enter K1 Patch Location (IA1/iA1...ED8/eD8): ";
  ASSERT_TRUE(session.waitForText(4, "ESC to quit:1")) << session.dump();
  session.sendKeys("C-Left M-i");
  session.sendKeys("Enter");
  ASSERT_TRUE(rowIs(session, 6, locationRow + "IA1")) << session.dump();
  session.sendKeys("C-Right M-x C-Up");
  session.typeText("\x1b[99z");  // a sequence no terminal description has
  session.sendKeys("Enter");
  ASSERT_TRUE(session.waitForText(15, "change patch:")) << "nothing ended the location prompt\n" << session.dump();
  session.sendKeys("M-x Escape Escape");
  ASSERT_TRUE(waitForRecordedEnd(session, dir)) << session.dump();
  EXPECT_EQ(dir.read("status.txt"), "0\n");
}

TEST_F(PromptWalk, EscAtTheChannelPromptEnds) {
  TmuxSession session(recordedRun("--midi sim"), dir.path().string());
  ASSERT_TRUE(session.waitForText(4, "ESC to quit:1")) << session.dump();
  session.sendKeys("Escape");
  ASSERT_TRUE(waitForRecordedEnd(session, dir)) << session.dump();
  EXPECT_EQ(dir.read("status.txt"), "0\n");
  EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before"));
}

}  // namespace
}  // namespace vorquill
