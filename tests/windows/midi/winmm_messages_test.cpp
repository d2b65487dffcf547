/*
 * Checks the translation between a raw MIDI byte stream and what WinMM works with: packed short
 * messages and long buffers. The output cases feed one or more writes to a single converter, which
 * keeps running status and half-finished messages between calls, and compare the collected pieces
 * as text. The input cases unpack one word at a time, and a last test turns UTF-16 names into
 * UTF-8.
 */
#include "host/windows/midi/winmm_messages.h"

#include <gtest/gtest.h>

#include "common/bytes.h"

namespace vorquill {
namespace {

// Takes std::uint8_t so that the tables can list values such as 0xF0, which a braced list of
// signed char would reject as narrowing.
Bytes byteString(const std::vector<std::uint8_t>& bytes) { return Bytes(bytes.begin(), bytes.end()); }

// The status is in the lowest byte and the data bytes follow upwards: 93 3C 64 on the wire is
// 0x643C93.
WinMmPiece shortOf(std::uint32_t packed) { return {false, packed, {}}; }
WinMmPiece longOf(const std::vector<std::uint8_t>& bytes) { return {true, 0, byteString(bytes)}; }

// Text makes a mismatch readable in the test output: F0 F7 as a long piece becomes "long[F0 F7 ]
// ", and 0x05C0 as a short one "short 0005C0 ".
std::string shown(const std::vector<WinMmPiece>& pieces) {
  std::string text;
  for (const auto& piece : pieces) {
    char buffer[16];
    if (piece.isLong) {
      text += "long[";
      for (const char c : piece.bytes) {
        // The step through std::uint8_t keeps a negative char from being sign-extended: F0 would
        // otherwise print as FFFFFFF0.
        std::snprintf(buffer, sizeof buffer, "%02X ", static_cast<unsigned>(static_cast<std::uint8_t>(c)));
        text += buffer;
      }
      text += "] ";
    } else {
      // Six digits are a minimum. A stray fourth byte still shows, and "short ", eight digits, a
      // space and the terminator just fill the 16 bytes.
      std::snprintf(buffer, sizeof buffer, "short %06X ", static_cast<unsigned>(piece.shortMessage));
      text += buffer;
    }
  }
  return text;
}

// Bytes as the emulation hands them on, in one or more writes, and the
// calls WinMM gets for them.
TEST(WinMmOutput, CutsBytesIntoShortMessagesAndSystemExclusive) {
  const struct {
    const char* what;
    std::vector<std::vector<std::uint8_t>> writes;
    std::vector<WinMmPiece> pieces;
  } cases[] = {
      {"program change", {{0xC0, 0x05}}, {shortOf(0x05C0)}},
      {"note on, two data bytes", {{0x93, 0x3C, 0x64}}, {shortOf(0x643C93)}},
      {"running status gives the status again", {{0xC1, 0x05, 0x06}}, {shortOf(0x05C1), shortOf(0x06C1)}},
      {"running status across writes", {{0x90, 0x3C, 0x64}, {0x3E, 0x00}}, {shortOf(0x643C90), shortOf(0x003E90)}},
      {"a message split across writes", {{0xC0}, {0x07}}, {shortOf(0x07C0)}},
      {"a one-program dump whole", {{0xF0, 0x40, 0x00, 0x20, 0xF7}}, {longOf({0xF0, 0x40, 0x00, 0x20, 0xF7})}},
      {"program change, then a dump", {{0xC0, 0x00, 0xF0, 0x40, 0xF7}}, {shortOf(0x00C0), longOf({0xF0, 0x40, 0xF7})}},
      {"realtime inside SysEx splits it, in wire order",
       {{0xF0, 0x40, 0xF8, 0x00, 0xF7}},
       {longOf({0xF0, 0x40}), shortOf(0xF8), longOf({0x00, 0xF7})}},
      {"realtime inside a short message goes first", {{0xC0, 0xFE, 0x05}}, {shortOf(0xFE), shortOf(0x05C0)}},
      {"SysEx ends running status",
       {{0xC0, 0x01, 0xF0, 0xF7, 0x02}},
       {shortOf(0x01C0), longOf({0xF0, 0xF7}), longOf({0x02})}},
      {"a long message split by the buffer goes in two pieces",
       {{0xF0, 0x40, 0x00}, {0x01, 0xF7}},
       {longOf({0xF0, 0x40, 0x00}), longOf({0x01, 0xF7})}},
      {"a status byte cuts SysEx off", {{0xF0, 0x40, 0xC0, 0x03}}, {longOf({0xF0, 0x40}), shortOf(0x03C0)}},
      {"a status byte cuts a short message off", {{0x90, 0x3C, 0xC0, 0x03}}, {shortOf(0x03C0)}},
      {"song position, system common", {{0xF2, 0x01, 0x02}}, {shortOf(0x0201F2)}},
      {"system common ends running status",
       {{0xC0, 0x01, 0xF6, 0x02}},
       {shortOf(0x01C0), shortOf(0xF6), longOf({0x02})}},
      {"stray bytes go as they are", {{0x05, 0xF7}}, {longOf({0x05, 0xF7})}},
      {"a stray F7 cuts a short message off and ends running status",
       {{0x90, 0x3C, 0xF7, 0x3C, 0x40}},
       {longOf({0xF7, 0x3C, 0x40})}},
  };
  for (const auto& c : cases) {
    // A new converter for each case, so that no running status leaks from one into the next.
    WinMmOutput output;
    std::vector<WinMmPiece> pieces;
    for (const auto& write : c.writes) output.take(byteString(write), pieces);
    EXPECT_EQ(shown(pieces), shown(c.pieces)) << c.what;
  }
}

TEST(WinMmInput, UnpacksShortMessagesByTheirStatus) {
  const struct {
    std::uint32_t packed;
    Bytes bytes;
  } cases[] = {
      {0x0005C0, byteString({0xC0, 0x05})},
      {0x00643C90, byteString({0x90, 0x3C, 0x64})},
      {0x665544FE, byteString({0xFE})},  // a realtime byte; the rest is noise
      {0x000302F2, byteString({0xF2, 0x02, 0x03})},
      {0x0001F3, byteString({0xF3, 0x01})},
      {0x0005, Bytes()},  // no status byte: nothing
  };
  for (const auto& c : cases) EXPECT_EQ(shortMessageBytes(c.packed), c.bytes) << std::hex << c.packed;
}

TEST(WinMmNames, Utf16BecomesUtf8) {
  EXPECT_EQ(utf8FromUtf16(u"VQ-1 USB MIDI"), "VQ-1 USB MIDI");
  EXPECT_EQ(utf8FromUtf16(u"Cl\u00e9 \u266b"), "Cl\xC3\xA9 \xE2\x99\xAB");
  // Beyond U+FFFF a character is two UTF-16 units, here D83C DFB9, which must be joined before
  // they are encoded as four bytes.
  EXPECT_EQ(utf8FromUtf16(u"\U0001F3B9"), "\xF0\x9F\x8E\xB9");
  EXPECT_EQ(utf8FromUtf16(std::u16string(1, u'\xD800') + u"x"), "\xEF\xBF\xBDx") << "a lone surrogate";
}

}  // namespace
}  // namespace vorquill
