/*
 * Checks the code page table in both directions: bytes to glyphs that a terminal can print, and
 * typed characters back to bytes. The way back covers bytes from 32 up.
 */
#include "console/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace vorquill {
namespace {

TEST(Cp437, EveryByteHasAPrintableGlyph) {
  std::set<char32_t> glyphs;
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t glyph = cp437Glyph(static_cast<std::uint8_t>(byte));
    EXPECT_GE(glyph, U' ') << "byte " << byte << " would reach the terminal as a control";
    EXPECT_FALSE(glyph >= 0x7F && glyph < 0xA0) << "byte " << byte << " maps to a C1 control";
    // Byte 0 shows as a blank, the same glyph as byte 32, so counting it would hide nothing but
    // blur the total of 255.
    if (byte != 0) glyphs.insert(glyph);
  }
  EXPECT_EQ(glyphs.size(), 255u) << "bytes 1 to 255 have distinct glyphs";
}

TEST(Cp437, ArrowsAndKnownGlyphs) {
  EXPECT_EQ(cp437Glyph(0x18), U'\u2191');
  EXPECT_EQ(cp437Glyph(0x19), U'\u2193');
  EXPECT_EQ(cp437Glyph(0x1A), U'\u2192');
  EXPECT_EQ(cp437Glyph(0x1B), U'\u2190');
  EXPECT_EQ(cp437Glyph(0x41), U'A');
  EXPECT_EQ(cp437Glyph(0x84), U'\u00E4');
  EXPECT_EQ(cp437Glyph(0xDB), U'\u2588');
  EXPECT_EQ(cp437Glyph(0x00), U' ');
}

TEST(Cp437, TypedCharactersRoundTripForBytes32AndUp) {
  // The lower bytes are keys such as Esc, so their glyphs must not come back as typed input.
  for (int byte = 0x20; byte < 256; ++byte) {
    const auto back = cp437ByteFor(cp437Glyph(static_cast<std::uint8_t>(byte)));
    ASSERT_TRUE(back.has_value()) << "byte " << byte;
    EXPECT_EQ(*back, byte);
  }
  EXPECT_FALSE(cp437ByteFor(U'\u2190').has_value()) << "the left-arrow glyph is byte 1B, Esc: not typed";
}

}  // namespace
}  // namespace vorquill
