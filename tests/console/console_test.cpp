/*
 * Drives a console over a scripted backend and a hand-moved clock, so that keys, bells and waiting
 * can be checked without a terminal or real delays. The tests advance the clock themselves and
 * read slept() for the time the console chose to wait. A beep returns at once, and waitForBeep
 * sleeps only for what is left of the tone.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include "support/manual_clock.h"
#include "support/scripted_backend.h"

namespace vorquill {
namespace {

using testing::ManualClock;
using testing::ScriptedBackend;

TEST(Console, PrintNumberForm) {
  const std::pair<long, Bytes> cases[] = {{0, " 0 "}, {1, " 1 "}, {64, " 64 "}, {-3, "-3 "}, {32767, " 32767 "}};
  for (const auto& [number, text] : cases) {
    ScriptedBackend backend;
    ManualClock clock;
    Console console(backend, clock);
    console.locate(2, 17);
    console.printNumber(number);
    // Column 17 is index 16. The text for 64 fills columns 17 to 20; column 21 must be blank and
    // hold the cursor.
    EXPECT_EQ(console.screen().rowText(2).substr(16, text.size() + 1), text + " ") << number;
    EXPECT_EQ(console.cursorColumn(), 17 + static_cast<int>(text.size())) << number;
  }
}

TEST(Console, BeepDoesNotWaitButTheEndWaitsForTheTone) {
  ScriptedBackend backend;
  ManualClock clock;
  Console console(backend, clock);
  console.beep();
  EXPECT_EQ(clock.slept(), Clock::Duration::zero());
  clock.advance(std::chrono::milliseconds(100));
  console.waitForBeep();
  // 100 ms of the tone have passed and 150 ms remain, so one tone lasts 250 ms.
  EXPECT_EQ(clock.slept(), std::chrono::milliseconds(150));
}

TEST(Console, BeepsWhileOneSoundsAddNothingToTheWaitAtTheEnd) {
  // A paste of thousands of rejected keys used to queue minutes of tone.
  ScriptedBackend backend;
  ManualClock clock;
  Console console(backend, clock);
  // The beeps span 300 ms, longer than one tone, so a wait left at the end must come from a beep
  // after the first.
  for (int i = 0; i < 3000; ++i) {
    console.beep();
    clock.advance(std::chrono::microseconds(100));
  }
  EXPECT_EQ(backend.bells(), 3000);
  console.waitForBeep();
  EXPECT_LE(clock.slept(), Console::kBeepLength);
  EXPECT_GT(clock.slept(), Clock::Duration::zero()) << "the last tone still sounds";
}

TEST(Console, NoWaitOnceTheToneIsOver) {
  ScriptedBackend backend;
  ManualClock clock;
  Console console(backend, clock);
  console.beep();
  clock.advance(std::chrono::seconds(1));
  console.waitForBeep();
  EXPECT_EQ(clock.slept(), Clock::Duration::zero());
}

TEST(Console, BellBytesInTextBeep) {
  ScriptedBackend backend;
  ManualClock clock;
  Console console(backend, clock);
  console.printText("\x07");
  EXPECT_EQ(backend.bells(), 1);
}

TEST(Console, ReadKeyNeverWaitsWaitForKeyDoes) {
  ScriptedBackend backend({"a"});
  ManualClock clock;
  Console console(backend, clock);
  EXPECT_EQ(console.readKey(), "a");
  EXPECT_EQ(console.readKey(), "");
  // The script is used up, so asking for another key throws here instead of blocking.
  EXPECT_THROW(console.waitForKey(), testing::KeysExhausted);
}

}  // namespace
}  // namespace vorquill
