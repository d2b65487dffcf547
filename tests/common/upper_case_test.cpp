#include "common/upper_case.h"

#include <gtest/gtest.h>

namespace vorquill {
namespace {

TEST(UpperCase, LettersAndSevenCodePageLettersOnly) {
  EXPECT_EQ(upperCase(Bytes("abc xyz AZ 09 {}")), "ABC XYZ AZ 09 {}");
  // ä ö ü é ñ å ç become Ä Ö Ü É Ñ Å Ç
  EXPECT_EQ(upperCase(Bytes("\x84\x94\x81\x82\xA4\x86\x87")), Bytes("\x8E\x99\x9A\x90\xA5\x8F\x80"));
  // â and the NUL of a slot stay as they are; the length is kept
  const Bytes kept("\x83\x00\xE1", 3);
  EXPECT_EQ(upperCase(kept), kept);
}

TEST(UpperCase, TextAgreesWithTheByteRuleAtEveryPosition) {
  // Long texts take a faster path; every byte value at every offset must
  // come out as the single-byte rule says.
  for (std::size_t shift = 0; shift < 8; ++shift) {
    Bytes text(shift, 'q');
    for (int byte = 0; byte < 256; ++byte) text += static_cast<char>(byte);
    const Bytes upper = upperCase(text);
    ASSERT_EQ(upper.size(), text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      EXPECT_EQ(static_cast<unsigned char>(upper[i]), upperCase(static_cast<unsigned char>(text[i])))
          << "byte " << static_cast<int>(static_cast<unsigned char>(text[i])) << " at offset " << i;
    }
  }
}

}  // namespace
}  // namespace vorquill
