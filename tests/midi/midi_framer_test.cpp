/*
 * Checks how MidiFramer sorts a MIDI byte stream into messages, one byte at a time. The first test
 * turns each FramedByte into a word of text and compares whole streams with tables, covering
 * running status, real-time bytes in between, stray bytes and messages broken off. The other two
 * look at the state kept between bytes: whether a message is open, which running status holds, and
 * what reset() clears. Each case starts with a fresh framer, since what a byte means depends on
 * those before it.
 */
#include "midi/midi_framer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vorquill::midi {
namespace {

// One word a byte: "st90" a status byte, "d1/90" data byte 1 of a 90
// message, "F0" "sx" "F7" System Exclusive, "rt" real-time, "--" stray;
// "." when a message is whole with it, "[sysex cut]" or "[message cut]"
// before a byte that broke one off.
std::string framed(const std::vector<std::uint8_t>& bytes) {
  // Made anew for each call, so running status carries over within one case but not into the next.
  MidiFramer framer;
  std::string text;
  char hex[8];
  for (const std::uint8_t byte : bytes) {
    const FramedByte f = framer.take(byte);
    if (!text.empty()) text += ' ';
    // No space follows the mark, so it sticks to the word of the byte that did the cutting: F0 40
    // C0 gives "F0 sx [sysex cut]stC0".
    if (f.cut == CutOff::sysex) text += "[sysex cut]";
    if (f.cut == CutOff::message) text += "[message cut]";
    // This is the status of the message the byte belongs to, not the byte itself: 3C after 90
    // prints as "d0/90".
    std::snprintf(hex, sizeof hex, "%02X", f.status);
    switch (f.role) {
      case ByteRole::realTime: text += "rt"; break;
      case ByteRole::sysexStart: text += "F0"; break;
      case ByteRole::sysexData: text += "sx"; break;
      case ByteRole::sysexEnd: text += "F7"; break;
      case ByteRole::status: text += std::string("st") + hex; break;
      case ByteRole::data: text += "d" + std::to_string(f.index) + "/" + hex; break;
      case ByteRole::stray: text += "--"; break;
    }
    // A real-time byte is a whole message by itself, so it gets its own "." even in the middle of
    // another: 90 F8 3C gives "st90 rt. d0/90".
    if (f.ends) text += '.';
  }
  return text;
}

TEST(MidiFramer, FramesAStreamByteByByte) {
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* framed;
  } cases[] = {
      {"note on, then running status", {0x90, 0x3C, 0x40, 0x3E, 0x00}, "st90 d0/90 d1/90. d0/90 d1/90."},
      {"one data byte: program change and channel pressure",
       {0xC1, 0x05, 0x06, 0xD2, 0x40},
       "stC1 d0/C1. d0/C1. stD2 d0/D2."},
      {"pitch bend takes two", {0xE0, 0x00, 0x40}, "stE0 d0/E0 d1/E0."},
      {"every system common length",
       {0xF1, 0x10, 0xF2, 0x01, 0x02, 0xF3, 0x05, 0xF6, 0xF4, 0xF5},
       "stF1 d0/F1. stF2 d0/F2 d1/F2. stF3 d0/F3. stF6. stF4. stF5."},
      {"system common ends running status",
       {0x90, 0x3C, 0x40, 0xF1, 0x10, 0x3C, 0x40},
       "st90 d0/90 d1/90. stF1 d0/F1. -- --"},
      {"tune request ends running status", {0xC0, 0x01, 0xF6, 0x02}, "stC0 d0/C0. stF6. --"},
      {"system common does not run on", {0xF3, 0x01, 0x02}, "stF3 d0/F3. --"},
      {"SysEx ends running status", {0xC0, 0x01, 0xF0, 0xF7, 0x02}, "stC0 d0/C0. F0 F7. --"},
      {"real-time bytes inside a short message leave it whole",
       {0x90, 0xF8, 0x3C, 0xFE, 0x40, 0x3E, 0xFF, 0x00},
       "st90 rt. d0/90 rt. d1/90. d0/90 rt. d1/90."},
      {"real-time bytes inside SysEx", {0xF0, 0x40, 0xF8, 0x00, 0xFA, 0xF7}, "F0 sx rt. sx rt. F7."},
      {"a real-time byte keeps running status", {0xC0, 0x01, 0xFC, 0x02}, "stC0 d0/C0. rt. d0/C0."},
      {"a status byte ends SysEx unterminated", {0xF0, 0x40, 0x00, 0xC0, 0x03}, "F0 sx sx [sysex cut]stC0 d0/C0."},
      {"an F0 ends SysEx unterminated", {0xF0, 0x40, 0xF0, 0x41, 0xF7}, "F0 sx [sysex cut]F0 sx F7."},
      {"system common ends SysEx unterminated", {0xF0, 0x40, 0xF6}, "F0 sx [sysex cut]stF6."},
      {"a status byte cuts a message off", {0x90, 0x3C, 0xC0, 0x03}, "st90 d0/90 [message cut]stC0 d0/C0."},
      {"an F0 cuts a message off", {0xE0, 0x01, 0xF0, 0xF7}, "stE0 d0/E0 [message cut]F0 F7."},
      {"a status byte cuts off song position",
       {0xF2, 0x01, 0xF8, 0xF3, 0x02},
       "stF2 d0/F2 rt. [message cut]stF3 d0/F3."},
      {"data bytes with no status", {0x05, 0x40, 0xC0, 0x01}, "-- -- stC0 d0/C0."},
      {"an F7 outside SysEx is stray and ends running status", {0xC0, 0x01, 0xF7, 0x02}, "stC0 d0/C0. -- --"},
      {"an F7 outside SysEx cuts a message off", {0x90, 0x3C, 0xF7, 0x40}, "st90 d0/90 [message cut]-- --"},
  };
  // The call is the function above, while c.framed is the expected text of the case.
  for (const auto& c : cases) EXPECT_EQ(framed(c.bytes), c.framed) << c.what;
}

// What a byte-stream buffer hands on by: whether the bytes so far are whole
// messages.
TEST(MidiFramer, TellsWhenNothingIsBegun) {
  // In the second case 90 and 3C leave a note open, F8 does not close it, and 40 does, giving
  // 0001. The next 3C opens another by running status, FE changes nothing and 40 ends it, giving
  // 001. Stray bytes open nothing and so read as 1, while a status byte that cuts SysEx off reads
  // as 0 because its own message is now open.
  const struct {
    std::vector<std::uint8_t> bytes;
    const char* between;  // after each byte
  } cases[] = {
      {{0xF0, 0x40, 0xF8, 0xF7, 0xF8}, "00011"},
      {{0x90, 0x3C, 0xF8, 0x40, 0x3C, 0xFE, 0x40}, "0001001"},
      {{0x05, 0xF7, 0xF6, 0xF1}, "1110"},
      {{0xF0, 0x40, 0xC0}, "000"},
  };
  for (const auto& c : cases) {
    MidiFramer framer;
    std::string between;
    for (const std::uint8_t byte : c.bytes) {
      framer.take(byte);
      between += framer.betweenMessages() ? '1' : '0';
    }
    // These cases have no name, so the expected digits tell which one failed.
    EXPECT_EQ(between, c.between) << "the case of " << c.between;
  }
}

TEST(MidiFramer, ResetForgetsWhatWasBegunAndRunningStatus) {
  MidiFramer framer;
  framer.take(0x90);
  EXPECT_EQ(framer.runningStatus(), 0x90);
  framer.take(0xF0);
  EXPECT_TRUE(framer.inSysex());
  // 0 stands for no running status; the F0 ended the one that 90 had set.
  EXPECT_EQ(framer.runningStatus(), 0);
  framer.reset();
  EXPECT_FALSE(framer.inSysex());
  // Stray rules out both leftovers: with SysEx still open this would be its data, and with 90
  // still in force the first data byte of a note.
  EXPECT_EQ(framer.take(0x40).role, ByteRole::stray);
  // Had anything still been open, this F7 would have ended or cut it. The stray byte before it
  // began nothing either.
  EXPECT_EQ(framer.take(0xF7).cut, CutOff::none);
}

}  // namespace
}  // namespace vorquill::midi
