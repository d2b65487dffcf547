/*
 * Checks that location numbers and their printed codes convert both ways, for singles (0 to 127)
 * and for multis, and that stepping a selection moves the number and the printed code together. A
 * code is read as a group, a bank of eight and a place from 1 to 8, so a number is group start + 8
 * x bank + place - 1. The conversion tests call plain functions; the stepping test works on a
 * program fixture and compares number, field text, screen and cursor after a single step.
 */
#include "k1/location.h"

#include <gtest/gtest.h>

#include <set>

#include "support/program_fixture.h"

namespace vorquill {
namespace {

TEST(LocationCodes, AllCodesRoundTrip) {
  std::set<Bytes> codes;
  for (int location = 0; location <= 127; ++location) {
    const Bytes code = formatLocation(location);
    codes.insert(code);
    EXPECT_EQ(parseLocation(code), location) << code;
  }
  EXPECT_EQ(codes.size(), 128u);
}

TEST(LocationCodes, KnownCodes) {
  // Worked through for "Ed5": group E starts at 64, bank D adds 3 x 8 = 24 and place 5 adds 4,
  // which gives 92.
  const std::pair<Bytes, int> cases[] = {
      {"IA1", 0},
      {"IA8", 7},
      {"IB1", 8},
      {"ID8", 31},
      {"iA1", 32},
      {"iD8", 63},
      {"EA1", 64},
      {"ED8", 95},
      {"eA1", 96},
      {"eD8", 127},
      {"ia1", 32},  // the bank letter in either case; the group
                    // letter's case counts
      {"Ed5", 92},
  };
  for (const auto& [code, location] : cases) EXPECT_EQ(parseLocation(code), location) << code;
  EXPECT_EQ(formatLocation(32), "iA1");
}

TEST(LocationCodes, InvalidCodes) {
  // The whole text has to match: a blank or a sign within the code, a missing place or a trailing
  // blank gives no location rather than a near one.
  for (const Bytes code : {"XA1", "IE1", "IA0", "IA9", "IA", "IAx", "", "I", "aA1", "I A1", "IA-1", "IA "}) {
    EXPECT_FALSE(parseLocation(code).has_value()) << '"' << code << '"';
  }
}

TEST(MultiCodes, MA1ToMD8ThenTheCardsEMA1ToEMD8) {
  std::set<Bytes> codes;
  for (int multi = 0; multi < kMultiLocations; ++multi) {
    const Bytes code = formatMultiLocation(multi);
    codes.insert(code);
    EXPECT_EQ(parseMultiLocation(code), multi) << code;
  }
  EXPECT_EQ(codes.size(), 64u);
  const std::pair<Bytes, int> cases[] = {{"MA1", 0}, {"MD8", 31}, {"EMA1", 32}, {"EMD8", 63}, {"Mb3", 10}};
  for (const auto& [code, multi] : cases) EXPECT_EQ(parseMultiLocation(code), multi) << code;
  for (const Bytes code : {"MA0", "MA9", "ME1", "mA1", "eMA1", "IMA1", "MA", "MA12", "EMA", "", "IA1", "M A1"}) {
    EXPECT_FALSE(parseMultiLocation(code).has_value()) << '"' << code << '"';
  }
}

class LocationStepTest : public ::testing::Test {
 protected:
  // Must stay declared ahead of the reference below, which is bound to its member.
  testing::ProgramFixture fixture;
  Program& program = fixture.program;
};

TEST_F(LocationStepTest, StepsCrossGroupsAndStopAtTheEnds) {
  const struct {
    int from;
    bool up;
    int to;
    Bytes shown;
  } cases[] = {
      {31, true, 32, "iA1"}, {64, false, 63, "iD8"}, {0, false, 0, "IA1"}, {127, true, 127, "eD8"}, {5, true, 6, "IA7"},
  };
  for (const auto& c : cases) {
    program.selection.k1Program = c.from;
    // Parks the cursor away from the field, so that the position checked at the end can only come
    // from the step itself: column 55 plus three letters is 58.
    program.console.locate(15, 59);
    if (c.up) {
      locationUp(program.console, program.locationField, program.selection.k1Program);
    } else {
      locationDown(program.console, program.locationField, program.selection.k1Program);
    }
    EXPECT_EQ(program.selection.k1Program, c.to) << c.from;
    EXPECT_EQ(fixture.at(6, 55, 3), c.shown) << c.from << ": reprinted on row 6";
    EXPECT_EQ(program.locationField.text, c.shown);
    EXPECT_EQ(program.console.cursorRow(), 6);
    EXPECT_EQ(program.console.cursorColumn(), 58) << "left behind the code";
  }
}

}  // namespace
}  // namespace vorquill
