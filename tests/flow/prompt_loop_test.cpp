#include "flow/prompt_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "support/program_fixture.h"

namespace vorquill {
namespace {

using testing::ProgramFixture;

// The channel prompt on the parts of the program it asks for.
bool channelPromptOn(Program& program) {
  return channelPrompt(program.console, program.selection, program.channelText);
}

struct ChannelCase {
  std::vector<Bytes> keys;
  int channel;  // 0: not accepted before the keys ran out
  int bells;
};

TEST(ChannelPrompt, AcceptsOneTo16) {
  const ChannelCase cases[] = {
      {{keyEnter}, 1, 0},
      {{"1", "6", keyEnter}, 16, 0},
      {{"1", "7", keyEnter}, 0, 1},
      {{"0", keyEnter}, 0, 1},
      {{"-", "1", keyEnter}, 0, 1},
      {{"x", keyEnter}, 0, 1},
      {{keyBackspace, keyEnter}, 0, 1},  // an emptied field
      {{".", "6", keyEnter}, 1, 0},
      {{".", "5", keyEnter}, 0, 1},  // 0.5 rounds to 0
      {{"9", "9", keyEnter, keyBackspace, keyEnter}, 9, 1},
      {{"&", "H", keyEnter}, 0, 1},
  };
  for (const auto& c : cases) {
    ProgramFixture fixture;
    fixture.keys(c.keys);
    bool going = false;
    const bool returned = fixture.run([&] { going = channelPromptOn(fixture.program); });
    const std::string what = "keys ending " + std::to_string(c.keys.size());
    EXPECT_EQ(fixture.bells(), c.bells) << what << " channel " << c.channel;
    if (c.channel == 0) {
      EXPECT_FALSE(returned) << "still at the prompt";
      EXPECT_EQ(fixture.program.selection.midiChannel, 1);
    } else {
      EXPECT_TRUE(returned && going);
      EXPECT_EQ(fixture.program.selection.midiChannel, c.channel);
    }
    EXPECT_EQ(fixture.at(4, 10, 35), "MIDI Channel for K1 or ESC to quit:");
  }
}

TEST(ChannelPrompt, RejectedTextIsOfferedAgain) {
  ProgramFixture fixture;
  fixture.keys({"1", "7", keyEnter});
  fixture.run([&] { channelPromptOn(fixture.program); });
  EXPECT_EQ(fixture.at(4, 45, 3), "17 ");
  EXPECT_EQ(fixture.program.channelText, "17");
  EXPECT_EQ(fixture.program.console.cursorColumn(), 47) << "waiting just behind the offered text";
}

TEST(ChannelPrompt, EscClearsTheScreenAndEnds) {
  ProgramFixture fixture;
  fixture.keys({keyEsc});
  bool going = true;
  ASSERT_TRUE(fixture.run([&] { going = channelPromptOn(fixture.program); }));
  EXPECT_FALSE(going);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(fixture.row(r), Bytes(80, ' ')) << r;
  EXPECT_EQ(fixture.program.console.cursorRow(), 1);
  EXPECT_EQ(fixture.program.console.cursorColumn(), 1);
}

TEST(IndexHeader, Lines1And2OnRows10And11AsGlyphs) {
  ProgramFixture fixture;
  const Bytes hostile = "\x0C\x0A\x1B[2J bell\x07";
  fixture.setLibrary("", testing::fixtureLine("title, never shown", 30) + testing::fixtureLine("", 30) +
                             testing::fixtureLine(hostile, 30));
  fixture.program.console.locate(2, 17);
  fixture.load();
  fixture.program.console.locate(2, 17);
  fixture.program.console.printText("kept");
  showIndexHeader(fixture.program.console, fixture.program.library);
  EXPECT_EQ(fixture.row(10), Bytes(80, ' ')) << "a blank heading line leaves its row blank";
  EXPECT_EQ(fixture.at(11, 1, 29), hostile + Bytes(28 - hostile.size(), ' ') + " ") << "without its CR LF";
  EXPECT_EQ(fixture.at(2, 17, 4), "kept") << "no byte of the file cleared the screen";
  EXPECT_EQ(fixture.bells(), 0);
  EXPECT_EQ(fixture.screen().scrollCount(), 0);
  for (int r = 1; r <= 25; ++r) {
    if (r == 2 || r == 11) continue;
    EXPECT_EQ(fixture.row(r), Bytes(80, ' ')) << "line 0 is never shown, row " << r;
  }
}

class LocationPromptTest : public ::testing::Test {
 protected:
  void SetUp() override { fixture.load({"One", "Two", "Three"}); }
  bool run(const std::vector<Bytes>& keys) {
    fixture.keys(keys);
    return fixture.run([&] { locationPrompt(program); });
  }

  ProgramFixture fixture;
  Program& program = fixture.program;
};

TEST_F(LocationPromptTest, ShowsItsPromptAndIA1) {
  EXPECT_FALSE(run({}));
  EXPECT_EQ(fixture.at(6, 10, 48), "Enter K1 Patch Location (IA1/iA1...ED8/eD8): IA1");
  EXPECT_EQ(fixture.at(7, 10, 32), "(or \x1B \x1A to adjust;  ESC to quit)");
  EXPECT_EQ(program.locationField.column, 55);
}

TEST_F(LocationPromptTest, InvalidCodesBeepAndStay) {
  for (const std::vector<Bytes>& typed : std::vector<std::vector<Bytes>>{{"X", "A", "1"},
                                                                         {"I", "E", "1"},
                                                                         {"I", "A", "0"},
                                                                         {"I", "A", "9"},
                                                                         {"I", "A"},
                                                                         {"I", "A", "x"},
                                                                         {keyBackspace, keyBackspace, keyBackspace}}) {
    ProgramFixture local;
    local.load({"One"});
    local.keys(typed);
    local.keys({keyEnter});
    EXPECT_FALSE(local.run([&] { locationPrompt(local.program); }));
    EXPECT_EQ(local.bells(), 1);
    EXPECT_EQ(local.program.selection.k1Program, 0);
    EXPECT_EQ(local.row(15), Bytes(80, ' ')) << "the patch prompt was not entered";
  }
}

TEST_F(LocationPromptTest, LowerCaseBankIsAcceptedAndComesBackFormatted) {
  EXPECT_FALSE(run({"i", "a", "1", keyEnter, keyEsc}));
  EXPECT_EQ(program.selection.k1Program, 32);
  EXPECT_EQ(fixture.at(6, 55, 3), "iA1");
  for (int r = 15; r <= 18; ++r) EXPECT_EQ(fixture.at(r, 1, 69), Bytes(69, ' ')) << r;
  EXPECT_EQ(fixture.at(12, 1, 9), "    1 Sec") << "row 12 keeps the last patch line";
}

TEST_F(LocationPromptTest, ArrowsStepFromTheLastLocationNotTheTypedText) {
  EXPECT_FALSE(run({"e", keyRight}));
  EXPECT_EQ(program.selection.k1Program, 1);
  EXPECT_EQ(fixture.at(6, 55, 4), "IA2 ");
  EXPECT_FALSE(run({keyLeft, keyLeft}));
  EXPECT_EQ(program.selection.k1Program, 0);
  EXPECT_EQ(fixture.at(6, 55, 3), "IA1");
}

TEST_F(LocationPromptTest, EscEndsFromTheLocationPrompt) {
  EXPECT_TRUE(run({keyEnter, keyEsc, keyEsc}));
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(fixture.row(r), Bytes(80, ' ')) << r;
}

}  // namespace
}  // namespace vorquill
