/*
 * Table-driven checks of two text conversions: code page 437 bytes into UTF-8 glyphs, and UTF-8
 * file names back into code page 437.
 */
#include "librarian/base/terminal_text.h"

#include <gtest/gtest.h>

namespace vorquill {
namespace {

TEST(TerminalText, LibraryBytesBecomeGlyphsAndNeverControls) {
  const struct {
    Bytes cp437;
    std::string utf8;
  } cases[] = {
      {"Plain 1", "Plain 1"},
      {Bytes("\x1B[2J\x07\r\n", 7), "\u2190[2J\u2022\u266A\u25D9"},
      {Bytes(1, '\0'), " "},
      {"\x7F\x82\xB0\xFF", "\u2302\u00E9\u2591\u00A0"},
  };
  for (const auto& c : cases) EXPECT_EQ(tool::glyphsAsUtf8(c.cp437), c.utf8) << c.utf8;
}

// Two literals are split because a hex escape swallows the hex digits after it: unsplit, the c of
// "che" would join \x81.
TEST(TerminalText, FileNamesBecomeCodePage437OrQuestionMarks) {
  const struct {
    std::string utf8;
    Bytes cp437;
  } cases[] = {
      {"bank-1.syx", "bank-1.syx"},
      {"K\u00FCche",
       "K\x81"
       "che"},
      {"a\x1B"
       "b\x7F",
       "a?b?"},
      {"\u65E5\u672C", "??"},  // not in the code page
      {"x\xFF\xC3", "x??"},    // no UTF-8; a sequence cut off
  };
  for (const auto& c : cases) EXPECT_EQ(tool::fileNameAsCp437(c.utf8), c.cp437) << c.utf8;
}

}  // namespace
}  // namespace vorquill
